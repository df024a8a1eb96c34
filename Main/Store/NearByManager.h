/*
 * Declares a stateless, static-only front to the recent list, whose rows are identified by
 * imageName.
 */
#pragma once

#include "Main/Store/LocalSaveModelPicModel.h"

#include <optional>
#include <string>

namespace mirel {

// A forward declaration is enough for returning a reference; code that calls members on
// shareManager's result must include SQLiteManager.h itself.
class SQLiteManager;

// The statements of the recently used list (nearByTable); class operations only.
class NearByManager {
public:
    static SQLiteManager& shareManager();
    static bool createNearByTable();
    static bool updateNearByManager(const LocalSaveModelPicModel& model);
    static std::optional<LocalSaveModelPicList> findNearByManager(const std::string& imageName);
    static bool findIsExistdAllNearByManager(const std::string& imageName);
    static std::optional<LocalSaveModelPicList> findAllNearByManager();
    static bool deleteNearByRowManager(const LocalSaveModelPicModel& model);
    static bool deleteNearByManager();
};

} // namespace mirel
