#include "Kit/Core/Memory.h"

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
    // Only a hint: an older kernel answers EINVAL and the pages fault in as usual.
    return ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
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
