#include "Kit/Graphics/GifEncoder.h"

#include "Kit/Core/Memory.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoding.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace kit {

// Frames are taken in batches of `window`. While the writer's own thread (with the worker pool)
// works a batch through the stages, the caller fills the next one; so the ring holds two
// batches and the frame before the older one, whose pixels the first change marks compare with.
// Only the caller's thread touches `m_out` and `m_works`' ends, and only while no batch runs.
struct GifFrameWriter::Impl {
    int loopCount = 0;
    Options options;
    int width = 0, height = 0;
    std::string error;

    size_t window = 8;
    // Working pixels of frame f at f % ring.size(), left uninitialised until a frame is copied in:
    // clearing them first would touch every fresh page twice.
    std::vector<std::unique_ptr<std::uint32_t[]>> ring;
    std::vector<double> ringDelays;
    size_t added = 0;    // frames given
    size_t launched = 0; // frames handed to a batch
    std::deque<gif_encoding::FrameWork> works; // frames [worksBase, launched)
    size_t worksBase = 0;
    size_t compressed = 0; // frames whose bytes are ready
    std::vector<std::vector<std::uint8_t>> spare;
    std::vector<std::uint32_t> screen; // what a viewer shows so far
    std::string out;
    bool headerWritten = false;

    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool batchPending = false, batchRunning = false, quit = false;
    size_t batchBegin = 0, batchEnd = 0;
    bool batchFinal = false;

    ~Impl()
    {
        if (thread.joinable()) {
            {
                std::lock_guard lock(mutex);
                quit = true;
            }
            wake.notify_all();
            thread.join();
        }
    }

    const std::uint32_t* source(size_t f) const { return ring[f % ring.size()].get(); }
    gif_encoding::FrameWork& work(size_t f) { return works[f - worksBase]; }

    // Small frames are spread over fewer threads: a thread's first frame also sets up its own
    // tables (about 1 MB of fresh memory) and memory arena, which for a short animation of
    // small frames cost more than the frames' work. By default one thread for every started
    // 256 K pixels of the batch (six frames of 240 x 240 take two threads, of 480 x 480 the
    // whole pool); the bytes written do not depend on it.
    void forEach(size_t count, const std::function<void(size_t)>& body) const
    {
        const size_t perThread = static_cast<size_t>(std::max(1, options.pixelsPerThread));
        const size_t pixels = count * static_cast<size_t>(width) * static_cast<size_t>(height);
        const size_t threads = options.parallel ? (pixels + perThread - 1) / perThread : 1;
        concurrentPerform(count, threads, body);
    }

    // Frames [begin, end) through every stage; the frame before `begin` is compressed here, as
    // placing `begin` may still have grown its rectangle, and the last frame of the file too.
    void process(size_t begin, size_t end, bool final)
    {
        forEach(end - begin, [&](size_t i) {
            const size_t f = begin + i;
            gif_encoding::markChanges(source(f), f == 0 ? nullptr : source(f - 1), width, height, work(f));
        });
        for (size_t f = begin; f < end; ++f)
            gif_encoding::planClears(f == 0 ? nullptr : &work(f - 1), work(f), width);
        forEach(end - begin, [&](size_t i) { gif_encoding::choosePalette(source(begin + i), width, height, work(begin + i)); });
        Bitmap shown;
        for (size_t f = begin; f < end; ++f) {
            gif_encoding::place(source(f), width, height, f == 0 ? nullptr : &work(f - 1), work(f), screen);
            if (options.shown) {
                // Opaque pixels are 0xFF000000 | rgb and the others 0: already ARGB32.
                shown = Bitmap::make(width, height);
                std::memcpy(shown.pixels.data(), screen.data(), shown.pixels.size());
                options.shown(std::move(shown), GifDecoder::playedDelay(work(f).delay));
            }
        }
        const size_t ready = final ? end : (end == 0 ? 0 : end - 1);
        const size_t from = compressed;
        forEach(ready - from, [&](size_t i) { gif_encoding::compress(work(from + i), width); });
        compressed = ready;
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return batchPending || quit; });
            if (!batchPending)
                return;
            batchPending = false;
            batchRunning = true;
            const size_t begin = batchBegin, end = batchEnd;
            const bool final = batchFinal;
            lock.unlock();
            process(begin, end, final);
            lock.lock();
            batchRunning = false;
            wake.notify_all();
        }
    }

    void waitForBatch()
    {
        if (!thread.joinable())
            return;
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return !batchPending && !batchRunning; });
    }

    // Writes what the finished batches compressed, and lets go of those frames.
    void collect()
    {
        if (!headerWritten && compressed > worksBase) {
            gif_encoding::writeHeader(out, width, height, added > 1, loopCount);
            headerWritten = true;
        }
        size_t bytes = out.size();
        for (size_t f = worksBase; f < compressed; ++f)
            bytes += work(f).lzw.size() + 8 + 10 + 3 * 256;
        out.reserve(bytes); // one allocation for the batch, not one per doubling
        while (worksBase < compressed) {
            gif_encoding::FrameWork& w = works.front();
            gif_encoding::writeFrame(out, w);
            spare.push_back(std::move(w.index));
            works.pop_front();
            ++worksBase;
        }
    }

    // Hands the frames given since the last batch to the next one (the batch before must be
    // done: its last frame is still open to change).
    void launch(bool final)
    {
        waitForBatch();
        collect();
        const size_t begin = launched, end = added;
        for (size_t f = begin; f < end; ++f) {
            gif_encoding::FrameWork& w = works.emplace_back();
            if (!spare.empty()) {
                w.index = std::move(spare.back());
                spare.pop_back();
            }
            w.paletteError = options.paletteError;
            const double delay = ringDelays[f % ring.size()];
            w.delay = std::isfinite(delay) ? static_cast<int>(std::clamp(std::lround(delay * 100), 0L, 65535L)) : 10;
        }
        launched = end;
        if (!options.parallel) {
            process(begin, end, final);
            return;
        }
        if (!thread.joinable())
            thread = std::thread([this] { run(); });
        {
            std::lock_guard lock(mutex);
            batchBegin = begin, batchEnd = end, batchFinal = final;
            batchPending = true;
        }
        wake.notify_all();
    }
};

GifFrameWriter::GifFrameWriter(int loopCount, Options options)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->loopCount = loopCount;
    m_impl->window = static_cast<size_t>(std::max(1, options.window));
    m_impl->options = std::move(options);
}

GifFrameWriter::~GifFrameWriter() = default;

std::expected<void, std::string> GifFrameWriter::add(const Bitmap& frame, double delay)
{
    return add(frame, delay, Bitmap {}, 0, 0);
}

std::expected<void, std::string> GifFrameWriter::add(const Bitmap& frame, double delay, const Bitmap& patch, int patchX, int patchY)
{
    Impl& m = *m_impl;
    if (!m.error.empty())
        return std::unexpected(m.error);
    if (m.added == 0) {
        if (frame.isEmpty())
            m.error = "GIF: nothing to encode";
        else if (frame.width > 65535 || frame.height > 65535)
            m.error = "GIF: too large for the format";
        if (!m.error.empty())
            return std::unexpected(m.error);
        m.width = frame.width, m.height = frame.height;
        const std::int64_t fit = m.options.windowPixels / (static_cast<std::int64_t>(m.width) * m.height);
        m.window = static_cast<size_t>(std::clamp<std::int64_t>(fit, 1, static_cast<std::int64_t>(m.window)));
        m.ring.resize(2 * m.window + 1);
        m.ringDelays.resize(m.ring.size());
        reserveMappedIn(m.screen, static_cast<size_t>(m.width) * m.height);
        m.screen.assign(static_cast<size_t>(m.width) * m.height, gif_encoding::kTransparent);
    }
    std::unique_ptr<std::uint32_t[]>& kept = m.ring[m.added % m.ring.size()];
    if (!kept) {
        kept = std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<size_t>(m.width) * m.height); // every pixel is written below
        mapInForWriting(kept.get(), static_cast<size_t>(m.width) * m.height * sizeof(std::uint32_t));
    }
    std::uint32_t* const slot = kept.get();
    for (int y = 0; y < m.height; ++y)
        gif_encoding::sourceRow(frame, y, m.width, slot + static_cast<size_t>(y) * m.width);
    const int x0 = std::max(patchX, 0), x1 = std::min(patchX + patch.width, m.width);
    for (int y = std::max(patchY, 0); y < std::min(patchY + patch.height, m.height) && x0 < x1; ++y)
        gif_encoding::sourcePixels(patch.row(y - patchY) + static_cast<size_t>(x0 - patchX) * 4, x1 - x0,
            slot + static_cast<size_t>(y) * m.width + x0);
    m.ringDelays[m.added % m.ring.size()] = delay;
    ++m.added;
    if (m.added - m.launched == m.window)
        m.launch(false);
    return {};
}

std::string GifFrameWriter::takeBytes()
{
    return std::exchange(m_impl->out, {});
}

std::expected<std::string, std::string> GifFrameWriter::finish()
{
    Impl& m = *m_impl;
    if (!m.error.empty())
        return std::unexpected(m.error);
    if (m.added == 0)
        return std::unexpected("GIF: nothing to encode");
    m.launch(true);
    m.waitForBatch();
    m.collect();
    m.out.push_back(0x3B);
    m.error = "GIF: the file is already finished";
    return std::exchange(m.out, {});
}

std::expected<std::string, std::string> GifEncoder::encode(const Image& image)
{
    return encode(image.frames(), image.delays(), image.loopCount());
}

std::expected<std::string, std::string> GifEncoder::encode(const std::vector<Bitmap>& frames, const std::vector<double>& delays, int loopCount)
{
    return encode(frames, delays, loopCount, Options{});
}

std::expected<std::string, std::string> GifEncoder::encode(const std::vector<Bitmap>& frames, const std::vector<double>& delays, int loopCount, const Options& options)
{
    if (frames.empty() || frames.front().isEmpty())
        return std::unexpected("GIF: nothing to encode");
    GifFrameWriter writer(loopCount, {.parallel = options.parallel, .pixelsPerThread = options.pixelsPerThread});
    for (size_t f = 0; f < frames.size(); ++f)
        if (auto added = writer.add(frames[f], f < delays.size() ? delays[f] : 0.1); !added)
            return std::unexpected(added.error());
    return writer.finish();
}

} // namespace kit
