#include "Kit/Core/Memory.h"

#include <algorithm>
#include <cstdint>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <sys/mman.h>
#include <unistd.h>

namespace kit {

bool mapInForWriting(void* data, std::size_t bytes) noexcept
{
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t kWorthACall = 8; // pages
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    // Mapping in holds the process's address-space lock, and a thread that grows the heap or
    // maps memory waits for it: one call for a 36 MB decoded photo on a worker held the main
    // thread's paint some 13 ms, and calls of a megabyte still 4-5 ms (the kernel lets the
    // next call in before the waiting thread). A photo's buffer is left to fault in as it is
    // written: on current kernels its faults take no such lock, and they cost little beside the
    // writing (36 MB: 18-23 ms written with its faults, 17-18 ms mapped in first). A megabyte a
    // call below that.
    constexpr std::uintptr_t kMostMappedIn = 8 << 20, kPerCall = 1 << 20;
    if (data == nullptr || end <= begin || (end - begin) / page < kWorthACall || end - begin > kMostMappedIn)
        return false;
    for (auto at = begin; at < end; at += kPerCall) {
        // Only a hint: an older kernel answers EINVAL and the pages fault in as usual.
        if (::madvise(reinterpret_cast<void*>(at), std::min(kPerCall, end - at), MADV_POPULATE_WRITE) != 0)
            return false;
    }
    return true;
#else
    (void)data, (void)bytes;
    return false;
#endif
}

void giveBackLargeBuffers() noexcept
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
#endif
}

} // namespace kit
