// A second process that starts the kit's worker pool and says how large it made it, for tests of
// how the pool counts the processors it may use: `worker-count` prints "workers N of M usable"
// and ends 0. Started on some processors only (its parent's affinity), it counts those.

#include "Kit/Core/RunLoop.h"

#include <cstdio>

int main()
{
    std::printf("workers %u of %u usable\n", kit::globalWorkerCount(), kit::usableProcessorCount());
    return 0;
}
