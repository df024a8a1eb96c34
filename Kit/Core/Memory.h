#pragma once

// Fresh memory is mapped in by the kernel a page at a time, on the first write to each page; on
// the virtual machines the app runs on that fault costs some 10-20 microseconds, several times
// what asking the kernel to map the same pages in one call costs. A buffer that is about to be
// written whole (a bitmap cleared, a frame copied in) is worth mapping in first.
#include <cstddef>
#include <vector>

namespace kit {

// Maps in the whole pages of [data, data + bytes) for writing, in one call; what they hold stays.
// Does nothing for small ranges (a fault or two costs less than the call) or where the kernel
// cannot: the pages then fault in as they are written, as they would have anyway. True when
// the pages were mapped in.
bool mapInForWriting(void* data, std::size_t bytes) noexcept;

// Gives `v` room for `count` elements, the new room mapped in, when it has less.
template <class T>
void reserveMappedIn(std::vector<T>& v, std::size_t count)
{
    if (v.capacity() >= count)
        return;
    v.reserve(count);
    mapInForWriting(v.data(), count * sizeof(T));
}

} // namespace kit
