#pragma once

#include "Main/Store/LocalSaveModelPicModel.h"

#include <optional>
#include <string>

namespace mirel {

class SQLiteManager;

// The statements of the made list (madeTable); class operations only.
class MadeManager {
public:
    static SQLiteManager& shareManager();
    static bool createMadeTable();
    static bool updateMadeManager(const LocalSaveModelPicModel& model);
    static std::optional<LocalSaveModelPicList> findMadeManager(const std::string& imageName);
    static bool findIsExistdAllMadeManager(const std::string& imageName);
    static std::optional<LocalSaveModelPicList> findAllMadeManager();
    static bool deleteMadeRowManager(const LocalSaveModelPicModel& model);
    static bool deleteMadeManager();
};

} // namespace mirel
