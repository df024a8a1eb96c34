#include "Kit/Graphics/AnimationPlayback.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageScaling.h"
#include "Kit/Graphics/PixelBudget.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace kit {

// Named rather than anonymous: the playback's state holds these types.
namespace animation_playback {

// A frame shown later than its time by more than this starts the timing afresh from when it
// showed: the playback was not looked at for a while, or its decoder fell behind.
constexpr double kLateRestart = 0.25;

// The file's (or the bytes') frames, read and made smaller one at a time. A worker task uses it,
// one at a time; the main thread only hands it from one task to the next.
struct FrameSource {
    int fd = -1;
    SharedBytes bytes; // read in place of the file when set
    DecodeLimits limits;
    std::unique_ptr<GifFrameReader> reader;
    std::size_t nextIndex = 0; // the frame the reader gives next
    int width = 0, height = 0; // as shown
    int composedWidth = 0, composedHeight = 0; // the reader's canvas
    // What the view holds in the pixel budget for the reader's canvases and the frames made
    // from them; given back when the source goes.
    PixelBudget::Charge charge;
    std::size_t canvasBytes = 0; // of it, the reader's canvases

    ~FrameSource()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Frame `index`, from the file's start again when the reader is past it.
    std::expected<Bitmap, std::string> decode(std::size_t index)
    {
        if (!reader || index < nextIndex) {
            reader.reset(); // its canvas goes before another is made
            auto opened = bytes ? GifFrameReader::open(bytesView(bytes), limits) : GifFrameReader::open(fd, limits);
            if (!opened)
                return std::unexpected(opened.error());
            reader = std::move(*opened);
            reader->composeAt(composedWidth, composedHeight);
            reader->setPrepaid(canvasBytes);
            nextIndex = 0;
        }
        while (nextIndex <= index) {
            auto read = reader->next();
            if (!read || !*read) {
                reader.reset();
                return std::unexpected(read ? "GIF: the file ends before frame " + std::to_string(index + 1) : read.error());
            }
            ++nextIndex;
        }
        const Bitmap& canvas = reader->canvas();
        if (canvas.width == width && canvas.height == height)
            return canvas;
        return shrinkBitmap(canvas, width, height);
    }

    GifFrameReader::Layout layout() const { return bytes ? GifFrameReader::layoutOf(bytesView(bytes), limits) : GifFrameReader::layout(fd, limits); }
};

} // namespace animation_playback

using animation_playback::FrameSource;
using animation_playback::kLateRestart;

struct AnimationPlayback::State : std::enable_shared_from_this<State> {
    std::string name; // the file's, or what the bytes are, for the error
    Size pixelSize;
    Options options;
    std::function<void()> changed;
    std::shared_ptr<FrameSource> source; // gone once nothing more is to be decoded

    bool started = false; // the layout pass asked for
    bool busy = false;    // a decode on the worker pool
    std::vector<double> delays;
    int loopCount = 1;
    std::size_t playable = 0; // frames that play: fewer than the file lists after damage
    bool damaged = false;
    int width = 0, height = 0;
    double imageScale = 1;
    std::size_t decoded = 0;

    bool keeping = false; // the loop's frames kept as the first loop decodes them
    std::vector<ImagePtr> kept;
    PixelBudget::Charge keptCharge; // the kept loop's share of the pixel budget
    bool waitingForRoom = false;    // refused by the pixel budget: the owner's picture shows
    bool roomOffered = false;       // a charge was given back since: ask again when looked at

    ImagePtr shown;
    std::size_t shownIndex = 0;
    long long loops = 0; // loops finished before the shown frame's
    double shownAt = 0;  // when the shown frame was due (the timing counts from here)
    ImagePtr next;       // the frame after it, once decoded

    void report(const std::string& error)
    {
        if (damaged)
            return;
        damaged = true;
        std::fprintf(stderr, "kit: %s plays only in part: %s\n", name.c_str(), error.c_str());
    }

    void notify()
    {
        if (changed)
            changed();
    }

    // Whether the shown frame is the last that plays.
    bool finished() const
    {
        if (!shown || playable <= 1)
            return true;
        return loopCount > 0 && shownIndex + 1 >= playable && loops + 1 >= loopCount;
    }
    std::size_t nextIndex() const { return shownIndex + 1 < playable ? shownIndex + 1 : 0; }
    double nextDue() const { return shownAt + (shownIndex < delays.size() ? delays[shownIndex] : 0.1); }

    void start()
    {
        started = true;
        busy = true;
        std::weak_ptr<State> weak = weak_from_this();
        kit::dispatchGlobalAsync(QueuePriority::Default, [weak, source = source] {
            if (weak.expired())
                return;
            auto layout = std::make_shared<GifFrameReader::Layout>(source->layout());
            dispatchMainAsync([weak, layout] {
                if (auto state = weak.lock())
                    state->landLayout(std::move(*layout));
            });
        });
    }

    void landLayout(GifFrameReader::Layout layout)
    {
        busy = false;
        loopCount = options.loopCount ? std::max(0, *options.loopCount) : layout.loopCount;
        delays.clear();
        for (const auto& frame : layout.frames)
            delays.push_back(frame.delay);
        playable = layout.frames.size();
        if (playable == 0) {
            source.reset();
            report(layout.error.empty() ? std::string("GIF: no frames") : layout.error);
            notify();
            return;
        }
        if (!layout.error.empty())
            report(layout.error);
        if (playable == 1 && options.stillShownByOwner) {
            source.reset(); // nothing to play, and the still is the owner's
            return;
        }
        // Shown fitted to the size asked, never larger than the file's; composed from point
        // samples at twice that (never above the file's) and made smaller, so it does not alias.
        const double factor = std::min({1.0, pixelSize.width / layout.width, pixelSize.height / layout.height});
        FrameSource& s = *source;
        s.width = std::max(1, static_cast<int>(std::lround(layout.width * factor)));
        s.height = std::max(1, static_cast<int>(std::lround(layout.height * factor)));
        s.composedWidth = std::min(layout.width, 2 * s.width);
        s.composedHeight = std::min(layout.height, 2 * s.height);
        s.canvasBytes = static_cast<std::size_t>(s.composedWidth) * static_cast<std::size_t>(s.composedHeight) * 4
            * (layout.needsSavedCopy() ? 2 : 1);
        width = s.width;
        height = s.height;
        imageScale = options.scale * static_cast<double>(width) / std::max(1, layout.width);
        holdAndDecodeFirst();
    }

    std::size_t frameBytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4; }

    // The reader's canvases and the two frames made from them, held in the pixel budget before
    // any is made. Without room the owner's picture stays, and the playback asks again when a
    // charge is given back.
    void holdAndDecodeFirst()
    {
        if (!source || source->charge)
            return;
        const std::size_t bytes = source->canvasBytes + 2 * frameBytes();
        PixelBudget& budget = PixelBudget::shared();
        auto hold = budget.tryHold(bytes);
        if (!hold) {
            waitingForRoom = true;
            // More than the held share could ever give: no charge given back would make room.
            if (bytes > budget.capacity() / 2)
                return;
            // Asked again when the owner next looks: a playback nobody looks at takes no room.
            std::weak_ptr<State> weak = weak_from_this();
            budget.whenRoom([weak] {
                if (auto state = weak.lock()) {
                    state->roomOffered = true;
                    state->notify();
                }
            });
            return;
        }
        waitingForRoom = false;
        source->charge = std::move(*hold);
        decodeOnWorker(0);
    }

    void landFirst(std::expected<Bitmap, std::string> first)
    {
        if (!first) {
            playable = 0;
            source.reset();
            report(first.error());
            notify();
            return;
        }
        ++decoded;
        shown = Image::make(std::move(*first), imageScale);
        shownIndex = 0;
        loops = 0;
        shownAt = Clock::now();
        // A loop that fits the keep budget is kept once decoded, held in the pixel budget
        // (the frames' own, in place of the reader's canvases) when there is room for it.
        const double loopBytes = static_cast<double>(frameBytes()) * static_cast<double>(playable);
        if (playable > 1 && loopBytes <= static_cast<double>(options.keepBudgetBytes)) {
            if (auto hold = PixelBudget::shared().tryHold(static_cast<std::size_t>(loopBytes))) {
                keeping = true;
                keptCharge = std::move(*hold);
            }
        }
        if (keeping)
            kept.push_back(shown);
        askNext();
        notify();
    }

    void decodeOnWorker(std::size_t index)
    {
        busy = true;
        std::weak_ptr<State> weak = weak_from_this();
        kit::dispatchGlobalAsync(QueuePriority::Default, [weak, source = source, index] {
            if (weak.expired())
                return;
            auto frame = std::make_shared<std::expected<Bitmap, std::string>>(source->decode(index));
            dispatchMainAsync([weak, frame, index] {
                auto state = weak.lock();
                if (!state)
                    return;
                state->busy = false;
                if (!state->shown)
                    state->landFirst(std::move(*frame));
                else
                    state->landFrame(index, std::move(*frame));
            });
        });
    }

    // The frame after the shown one: from the kept loop, or decoded on the worker pool.
    void askNext()
    {
        if (next || busy)
            return;
        if (finished()) {
            source.reset(); // nothing more to decode: the canvas and the file go
            return;
        }
        const std::size_t index = nextIndex();
        if (keeping && index < kept.size()) {
            next = kept[index];
            return;
        }
        if (!source)
            return;
        decodeOnWorker(index);
    }

    void landFrame(std::size_t index, std::expected<Bitmap, std::string> frame)
    {
        if (!frame) {
            // What was read before the damage goes on playing; the rest is not tried again.
            report(frame.error());
            playable = std::min(playable, std::max<std::size_t>(index, 1));
            if (kept.size() > playable)
                kept.resize(playable);
            if (keeping && kept.size() == playable)
                source.reset();
            shownIndex = std::min(shownIndex, playable - 1);
            askNext();
            notify();
            return;
        }
        ++decoded;
        auto image = Image::make(std::move(*frame), imageScale);
        if (keeping && index == kept.size()) {
            kept.push_back(image);
            if (kept.size() == playable)
                source.reset(); // the whole loop is kept: no more decoding
        }
        next = std::move(image);
        if (Clock::now() >= nextDue())
            notify(); // late: shown as soon as it is painted (the owner was told to wait for it)
    }

    void advance(double now)
    {
        if (!started) {
            start();
            return;
        }
        if (std::exchange(roomOffered, false))
            holdAndDecodeFirst();
        if (!shown || !next || now < nextDue() - 1e-9)
            return;
        const double due = nextDue();
        if (shownIndex + 1 >= playable)
            ++loops;
        shownIndex = nextIndex();
        shown = std::move(next);
        next = nullptr;
        shownAt = now - due > kLateRestart ? now : due;
        askNext();
    }
};

AnimationPlayback::AnimationPlayback(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

AnimationPlayback::~AnimationPlayback() = default;

std::expected<std::unique_ptr<AnimationPlayback>, std::string> AnimationPlayback::open(const std::filesystem::path& file, Size pixelSize,
    Options options)
{
    if (!(pixelSize.width > 0 && pixelSize.height > 0))
        return std::unexpected("no size to show the animation at");
    int fd;
    do
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::unexpected(file.string() + ": " + std::strerror(errno));
    auto state = std::make_shared<State>();
    state->name = file.string();
    state->pixelSize = pixelSize;
    state->options = options;
    state->source = std::make_shared<FrameSource>();
    state->source->fd = fd;
    state->source->limits = options.limits;
    return std::unique_ptr<AnimationPlayback>(new AnimationPlayback(std::move(state)));
}

std::expected<std::unique_ptr<AnimationPlayback>, std::string> AnimationPlayback::open(SharedBytes bytes, Size pixelSize, Options options)
{
    if (!(pixelSize.width > 0 && pixelSize.height > 0))
        return std::unexpected("no size to show the animation at");
    if (!bytes || bytes->empty())
        return std::unexpected("no bytes to play");
    auto state = std::make_shared<State>();
    state->name = "an animation of " + std::to_string(bytes->size()) + " bytes";
    state->pixelSize = pixelSize;
    state->options = options;
    state->source = std::make_shared<FrameSource>();
    state->source->bytes = std::move(bytes);
    state->source->limits = options.limits;
    return std::unique_ptr<AnimationPlayback>(new AnimationPlayback(std::move(state)));
}

void AnimationPlayback::setChanged(std::function<void()> changed) { m_state->changed = std::move(changed); }

const ImagePtr& AnimationPlayback::frame(double now)
{
    m_state->advance(now);
    return m_state->shown;
}

double AnimationPlayback::nextChange(double now)
{
    State& s = *m_state;
    s.advance(now);
    if (!s.shown || s.finished())
        return std::numeric_limits<double>::infinity();
    // The next frame's time, whether or not it has landed yet: one that lands early waits for
    // it. Once that time has passed without it, `changed` says when it lands.
    const double due = s.nextDue();
    if (!s.next && now >= due)
        return std::numeric_limits<double>::infinity();
    // Never a time already passed: the owner would wake for it at once, again and again.
    return std::max(due, now + 1e-3);
}

std::size_t AnimationPlayback::frameCount() const { return m_state->playable; }
int AnimationPlayback::loopCount() const { return m_state->loopCount; }
const std::vector<double>& AnimationPlayback::delays() const { return m_state->delays; }
int AnimationPlayback::pixelWidth() const { return m_state->width; }
int AnimationPlayback::pixelHeight() const { return m_state->height; }
std::size_t AnimationPlayback::framesDecoded() const { return m_state->decoded; }
bool AnimationPlayback::isDecoding() const { return m_state->busy; }
bool AnimationPlayback::isDamaged() const { return m_state->damaged; }
bool AnimationPlayback::isWaitingForRoom() const { return m_state->waitingForRoom; }
long long AnimationPlayback::position() const
{
    return m_state->loops * static_cast<long long>(std::max<std::size_t>(m_state->playable, 1)) + static_cast<long long>(m_state->shownIndex);
}

std::size_t AnimationPlayback::framesHeld() const
{
    const State& s = *m_state;
    if (s.keeping) // the shown and next frames are among the kept ones
        return s.kept.size();
    return (s.shown ? 1 : 0) + (s.next ? 1 : 0);
}

} // namespace kit
