#pragma once

#include "Main/Store/LocalSaveModelPicModel.h"

#include <cstddef>
#include <functional>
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

    // At start: the rows whose picture file is certainly not in the image cache (a kill after the
    // row was written by an older version, a file removed) are deleted, so no grid shows a blank
    // tile for them. A file that cannot be looked for (the cache folder missing or behind a link,
    // an entry that is a link, a folder that cannot be read) keeps its row, and the reason is said
    // once on standard error. The rows are read on the main thread; the files are looked for, and the rows deleted
    // in one transaction, on the worker pool; "updateEmojiKeyBoardMadeData" is posted when any
    // went. `done` (main thread) gets how many rows were deleted.
    static void removeRowsWithoutPicture(std::function<void(std::size_t removed)> done = {});
};

} // namespace mirel
