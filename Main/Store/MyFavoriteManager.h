#pragma once

#include "Main/Store/LocalSaveModelPicModel.h"

#include <optional>
#include <string>

namespace mirel {

class SQLiteManager;

// The statements of the favourites list (myFavoriteTable); class operations only.
class MyFavoriteManager {
public:
    static SQLiteManager& shareManager();
    static bool createMyFavoriteTable();
    static bool updateMyFavoriteManager(const LocalSaveModelPicModel& model);
    static std::optional<LocalSaveModelPicList> findMyFavoriteManager(const std::string& imageName);
    static bool findIsExistdMyFavoriteManager(const std::string& imageName);
    static std::optional<LocalSaveModelPicList> findAllMyFavoriteManager();
    static bool deleteMyFavoriteRowManager(const LocalSaveModelPicModel& model);
    static bool deleteMyFavoriteManager();
};

} // namespace mirel
