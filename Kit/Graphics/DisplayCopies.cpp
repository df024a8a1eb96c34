#include "Kit/Graphics/DisplayCopies.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/ImageScaling.h"

#include <algorithm>

namespace kit {

namespace {

constexpr long kMinCopySourcePixels = 128 * 128;

std::atomic<long> g_copiesMadeOnWorkers {0};
std::atomic<long> g_copiesMadeOnMain {0};
std::atomic<long> g_drawsFromCopies {0};

std::size_t framePixels(int width, int height)
{
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

} // namespace

std::size_t DisplayCopy::bytes() const
{
    std::size_t total = 0;
    for (const auto& f : frames)
        total += f.pixels.size();
    return total;
}

bool DisplayCopyStore::worthACopy(int sourceWidth, int sourceHeight, int width, int height)
{
    if (width <= 0 || height <= 0 || width > sourceWidth || height > sourceHeight)
        return false;
    const std::size_t source = framePixels(sourceWidth, sourceHeight);
    if (source < static_cast<std::size_t>(kMinCopySourcePixels))
        return false;
    // Cairo's good filter reads four pixels (bilinear) while a picture is shrunk by less than a
    // quarter on both sides, which costs about what a copy does; from a quarter on, on either
    // side, it averages every source pixel a device pixel covers with a general convolution,
    // about a millisecond for a 200 x 200 picture shown at 150 x 150, at every paint.
    auto shrunkByAQuarter = [](long drawn, long own) { return drawn * 4 <= own * 3; };
    return shrunkByAQuarter(width, sourceWidth) || shrunkByAQuarter(height, sourceHeight);
}

bool DisplayCopyStore::fits(int copyWidth, int copyHeight, int width, int height)
{
    auto within = [](int copy, int wanted) { return copy >= wanted && copy <= wanted + std::max(1, wanted / 8); };
    return within(copyWidth, width) && within(copyHeight, height);
}

std::shared_ptr<const DisplayCopy> DisplayCopyStore::find(int width, int height)
{
    std::scoped_lock lock(m_mutex);
    Kept* best = nullptr;
    for (auto& kept : m_kept) {
        if (!fits(kept.copy->width, kept.copy->height, width, height))
            continue;
        // The closest fit draws with the least filtering.
        if (!best || framePixels(kept.copy->width, kept.copy->height) < framePixels(best->copy->width, best->copy->height))
            best = &kept;
    }
    if (!best)
        return nullptr;
    best->lastUse = ++m_tick;
    return best->copy;
}

void DisplayCopyStore::keep(std::shared_ptr<const DisplayCopy> copy, std::size_t sourcePixels)
{
    std::scoped_lock lock(m_mutex);
    m_making = false;
    m_kept.push_back({std::move(copy), ++m_tick});
    auto keptPixels = [&] {
        std::size_t total = 0;
        for (const auto& k : m_kept)
            total += framePixels(k.copy->width, k.copy->height);
        return total;
    };
    // The newest copy (last) stays: it is the one the screen asked for last.
    while (m_kept.size() > 1 && (m_kept.size() > static_cast<std::size_t>(kMaxCopies) || keptPixels() * 2 > sourcePixels)) {
        auto oldest = std::min_element(m_kept.begin(), m_kept.end() - 1, [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; });
        m_kept.erase(oldest);
    }
}

void DisplayCopyStore::makingFailed()
{
    std::scoped_lock lock(m_mutex);
    m_making = false;
    // Scaling fails only when Cairo cannot get memory: drawing the picture itself stays correct.
    m_failed = true;
}

std::size_t DisplayCopyStore::copyCount() const
{
    std::scoped_lock lock(m_mutex);
    return m_kept.size();
}

std::size_t DisplayCopyStore::copyBytes() const
{
    std::scoped_lock lock(m_mutex);
    std::size_t total = 0;
    for (const auto& k : m_kept)
        total += k.copy->bytes();
    return total;
}

DisplayCopyStore::Counts DisplayCopyStore::counts()
{
    return {g_copiesMadeOnWorkers.load(), g_copiesMadeOnMain.load(), g_drawsFromCopies.load()};
}

std::shared_ptr<const DisplayCopy> DisplayCopyStore::forDrawing(const Image& image, int width, int height, const std::function<void()>& landed,
    bool* coming)
{
    if (coming)
        *coming = false;
    if (image.isResizable() || !worthACopy(image.pixelWidth(), image.pixelHeight(), width, height))
        return nullptr;
    DisplayCopyStore& store = image.displayCopies();
    if (auto copy = store.find(width, height)) {
        ++g_drawsFromCopies;
        return copy;
    }
    std::weak_ptr<const Image> weak = image.weak_from_this();
    if (weak.expired())
        return nullptr; // not held by a shared pointer: nothing to keep a copy with
    {
        std::scoped_lock lock(store.m_mutex);
        // One copy in the making at a time; a size asked for meanwhile is asked again by the
        // paint after this one lands.
        if (coming)
            *coming = store.m_making;
        if (store.m_making || store.m_failed)
            return nullptr;
        store.m_making = true;
    }
    if (coming)
        *coming = true;
    dispatchGlobalAsync(QueuePriority::Default, [weak, width, height, landed]() mutable {
        // A picture dropped before its turn costs nothing.
        auto source = weak.lock();
        if (!source)
            return;
        auto copy = std::make_shared<DisplayCopy>();
        copy->width = width;
        copy->height = height;
        bool ok = true;
        for (const auto& frame : source->frames()) {
            copy->frames.push_back(scaleBitmap(frame, width, height));
            ok = ok && !copy->frames.back().isEmpty();
        }
        ++(RunLoop::main().isMainThread() ? g_copiesMadeOnMain : g_copiesMadeOnWorkers);
        source.reset();
        dispatchMainAsync([weak, copy = std::move(copy), ok, landed = std::move(landed)]() mutable {
            auto image = weak.lock();
            if (!image)
                return;
            if (!ok) {
                image->displayCopies().makingFailed();
                return;
            }
            image->displayCopies().keep(std::move(copy), framePixels(image->pixelWidth(), image->pixelHeight()));
            if (landed)
                landed();
        });
    });
    return nullptr;
}

} // namespace kit
