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
    if (data == nullptr || end <= begin || (end - begin) / page < kWorthACall)
        return false;
    // A call holds the process's address-space lock while it maps its range in, and a thread
    // that grows the heap or maps memory waits for it: one call for a 36 MB decoded photo on a
    // worker held the main thread's paint some 13 ms. A megabyte a call lets such a thread in
    // between calls and still saves nearly every fault.
    constexpr std::uintptr_t kPerCall = 1 << 20;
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
