#pragma once

// Fresh memory is mapped in by the kernel a page at a time, on the first write to each page; on
// the virtual machines the app runs on that fault costs some 10-20 microseconds, several times
// what asking the kernel to map the same pages in one call costs. A buffer that is about to be
// written whole (a bitmap cleared, a frame copied in) is worth mapping in first.
#include <cstddef>
#include <vector>

namespace kit {

// Maps in the whole pages of [data, data + bytes) for writing, a megabyte a call; what they hold
// stays. Does nothing for small ranges (a fault or two costs less than the call), for ranges
// over 8 MiB (mapping them in would hold up other threads' allocations, the main thread's
// among them, for milliseconds) or where the kernel cannot: the pages then fault in as they
// are written, as they would have anyway. True when the pages were mapped in.
bool mapInForWriting(void* data, std::size_t bytes) noexcept;

// Called once at the start of the process, before any thread: buffers of 4 MiB and more (a
// decoded camera photo, an upload's body) are given back to the system when freed. The C
// library otherwise raises its threshold for that to the size of the first such buffer freed,
// and every later one is carved from the heap of the thread that made it and kept there once
// freed: a pick of eight camera photos left the app 140 MB resident where 108 MB were ever in
// use at once, a post of twenty photos 247 MB where 114 MB were. Smaller buffers (frames,
// tiles, a screen's bitmap) are reused from the heap as before.
void giveBackLargeBuffers() noexcept;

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
