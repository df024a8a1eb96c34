#pragma once

#include "Kit/Core/Files.h"

namespace mirel::test {

// The files' syncs skipped while it lives, for tests of what the server keeps rather than of the
// disk, whose many small files would otherwise each wait for one.
struct NoSyncs {
    NoSyncs() { kit::setFsyncForTesting([](int) { return 0; }); }
    ~NoSyncs() { kit::setFsyncForTesting(nullptr); }
    NoSyncs(const NoSyncs&) = delete;
    NoSyncs& operator=(const NoSyncs&) = delete;
};

} // namespace mirel::test
