#include "Main/Make/MadePicture.h"

#include "Kit/Core/Check.h"
#include "Kit/Core/FileSink.h"
#include "Kit/Core/Files.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/ImageScaling.h"
#include "Kit/Graphics/PngCodec.h"
#include "Main/Store/PictureKey.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace mirel::MadePictureRendering {

namespace {

// Frames of few colours (drawn templates with a caption) get only as many colours as keep the
// mean squared RGB distance of their drawn pixels within this (an RMS error of 1.8 a channel),
// no colour further than 16 times it (7.3 a channel): on the catalogue's animated template that
// made the file a fifth smaller (fewer, closer-lying colours compress better and need a smaller
// colour table) at 52.8 dB, where the exact colours gave 56.4 dB. Photo-like frames are
// quantised to 255 colours as before.
constexpr double kMadeGifPaletteError = 10;

kit::GifFrameWriter::Options madeGifOptions()
{
    kit::GifFrameWriter::Options options;
    options.paletteError = kMadeGifPaletteError;
    return options;
}

std::atomic<std::uint64_t> g_wholeFrameComposites {0};

int pixels(double points, double scale) { return std::max(1, static_cast<int>(std::lround(points * scale))); }

// One frame of `picture` with the overlay stretched over the whole canvas, drawn into `bitmap`
// (made `width` x `height` pixels; its memory is reused when it already has that size).
void compositeInto(kit::Bitmap& bitmap, const kit::Image& picture, std::size_t frame, const kit::Image& overlay, int width, int height)
{
    if (bitmap.width != width || bitmap.height != height)
        bitmap = kit::Bitmap::make(width, height);
    else
        std::fill(bitmap.pixels.begin(), bitmap.pixels.end(), std::uint8_t {0});
    kit::Canvas canvas(bitmap, 1.0);
    kit::Rect all {0, 0, static_cast<double>(width), static_cast<double>(height)};
    canvas.drawImage(picture, all, 1.0, frame);
    canvas.drawImage(overlay, all);
}

// The overlay stretched over the whole bitmap, in place.
void drawOverlay(kit::Bitmap& bitmap, const kit::Image& overlay)
{
    kit::Canvas canvas(bitmap, 1.0);
    canvas.drawImage(overlay, {0, 0, static_cast<double>(bitmap.width), static_cast<double>(bitmap.height)});
}

kit::Bitmap composite(const kit::Image& picture, std::size_t frame, const kit::Image& overlay, int width, int height)
{
    kit::Bitmap bitmap;
    compositeInto(bitmap, picture, frame, overlay, width, height);
    return bitmap;
}

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// What the result screen keeps of a made animation beside its file: its first frame as a still,
// made smaller to fit `fit` (pixels; whole when empty), the same size in points; with the key,
// made of the whole first frame, and its height over its width.
struct FirstFrame {
    kit::ImagePtr still;
    std::string key;
    float heightAndWidthRatio = 0;
};

std::optional<FirstFrame> firstFrame(kit::Bitmap whole, kit::Size fit, double screenScale)
{
    if (whole.isEmpty())
        return std::nullopt;
    FirstFrame out;
    out.heightAndWidthRatio = static_cast<float>(static_cast<double>(whole.height) / whole.width);
    double factor = 1;
    if (fit.width >= 1 && fit.height >= 1)
        factor = std::min({1.0, fit.width / whole.width, fit.height / whole.height});
    auto wholeImage = kit::Image::make(std::move(whole), 1.0);
    out.key = PictureKey::make(wholeImage, ".png");
    if (factor < 1) {
        const kit::Bitmap& source = wholeImage->bitmap();
        out.still = kit::Image::make(kit::shrinkBitmap(source, pixels(source.width, factor), pixels(source.height, factor)), screenScale * factor);
    } else {
        out.still = kit::Image::make(kit::Bitmap(wholeImage->bitmap()), screenScale);
    }
    return out;
}

// The first frame of written GIF bytes, or of the file they were written to.
std::optional<FirstFrame> firstFrameOf(std::expected<std::unique_ptr<kit::GifFrameReader>, std::string> reader, kit::Size fit, double screenScale)
{
    if (!reader)
        return std::nullopt;
    auto read = (*reader)->next();
    if (!read || !*read)
        return std::nullopt;
    kit::Bitmap whole = (*reader)->canvas();
    reader->reset(); // its canvas goes before the still is made
    return firstFrame(std::move(whole), fit, screenScale);
}

// The animated picture with the overlay over every frame, composed one frame at a time into one
// reused canvas and handed to the GIF writer, which works on a few frames at once.
std::expected<std::string, std::string> writeWithOverlay(const kit::Image& picture, double delay, int loopCount, const kit::Image& overlay,
    double screenScale)
{
    kit::GifFrameWriter writer(loopCount, madeGifOptions());
    kit::Bitmap canvas;
    for (std::size_t i = 0; i < picture.frames().size(); ++i) {
        const kit::Bitmap& source = picture.frames()[i];
        double pointWidth = source.width / picture.scale(), pointHeight = source.height / picture.scale();
        compositeInto(canvas, picture, i, overlay, pixels(pointWidth, screenScale), pixels(pointHeight, screenScale));
        if (auto added = writer.add(canvas, delay); !added)
            return std::unexpected(added.error());
    }
    return writer.finish();
}

} // namespace

std::optional<std::string> UIImageAnimatedGIFRepresentationWithOverlay(const kit::Image& picture, double duration, unsigned loopCount,
    const kit::Image& overlay, double screenScale, std::string* error)
{
    if (!picture.isAnimated())
        return std::nullopt;
    const std::size_t n = picture.frames().size();
    const double delay = (duration > 0 ? duration : picture.duration()) / static_cast<double>(n);
    auto gif = writeWithOverlay(picture, delay, static_cast<int>(loopCount), overlay, screenScale);
    if (!gif) {
        setError(error, "Could not finalize image destination: " + gif.error());
        return std::nullopt;
    }
    return std::move(*gif);
}

kit::ImagePtr animatedGIFWithData(std::string_view data, const kit::Image& overlay, double screenScale)
{
    if (data.empty())
        return nullptr;
    std::vector<kit::Bitmap> frames;
    double total = 0;
    std::size_t n = 0;
    if (kit::GifDecoder::matches(data)) {
        // Frame by frame: only the captioned frames are kept, not the decoded ones too.
        auto reader = kit::GifFrameReader::open(data);
        if (!reader)
            return nullptr;
        kit::GifFrameReader& r = **reader;
        for (;;) {
            auto read = r.next();
            if (!read)
                return nullptr;
            if (!*read)
                break;
            frames.push_back(r.canvas());
            drawOverlay(frames.back(), overlay);
            total += r.delay();
            ++n;
        }
    } else {
        auto decoded = kit::ImageDecoder::decode(data, {.scale = 1.0});
        if (!decoded || !*decoded)
            return nullptr;
        const kit::Image& source = **decoded;
        n = source.frames().size();
        for (std::size_t i = 0; i < n; ++i) {
            const kit::Bitmap& frame = source.frames()[i];
            if (frame.isEmpty())
                continue; // a missing frame adds neither a picture nor a delay
            frames.push_back(composite(source, i, overlay, frame.width, frame.height));
            if (i < source.delays().size())
                total += source.delays()[i];
        }
    }
    if (frames.empty())
        return nullptr;
    if (total <= 0)
        total = 0.1 * static_cast<double>(n);
    const double each = total / static_cast<double>(frames.size());
    std::vector<double> delays(frames.size(), each);
    return kit::Image::makeAnimated(std::move(frames), std::move(delays), screenScale, 0);
}

namespace {

// What goes over each frame of a caption job: a patch composed onto the part of the frame it
// covers, or else a whole overlay stretched over a copy of the frame (the slow way); neither
// when the caption draws nothing.
struct FrameOverlay {
    CaptionPatch patch;
    const kit::Image* whole = nullptr;
    kit::ImagePtr owned; // the whole overlay when made for the job
};

// The pixels of `over` that draw something, as a patch at (`x`, `y`) plus where they lie in it.
CaptionPatch trimmedPatch(const kit::Bitmap& over, int x, int y)
{
    int x0 = over.width, y0 = over.height, x1 = 0, y1 = 0;
    for (int row = 0; row < over.height; ++row) {
        const auto* pixel = reinterpret_cast<const std::uint32_t*>(over.row(row));
        for (int column = 0; column < over.width; ++column)
            if (pixel[column] >> 24) {
                x0 = std::min(x0, column), x1 = std::max(x1, column + 1);
                y0 = std::min(y0, row), y1 = std::max(y1, row + 1);
            }
    }
    if (x0 >= x1)
        return {};
    kit::Bitmap crop = kit::Bitmap::make(x1 - x0, y1 - y0);
    for (int row = y0; row < y1; ++row)
        std::memcpy(crop.row(row - y0), over.row(row) + static_cast<std::size_t>(x0) * 4, static_cast<std::size_t>(x1 - x0) * 4);
    return {kit::Image::make(std::move(crop), 1.0), x + x0, y + y0};
}

std::atomic<std::uint64_t> g_captionPixelsOnMain {0};

// The pixels of `area` of a recorded caption, counted when made on the main thread.
kit::Bitmap renderCaption(const kit::RecordedDrawing& caption, kit::RecordedDrawing::Area area)
{
    kit::Bitmap pixels = caption.render(area);
    if (kit::onMainThread())
        g_captionPixelsOnMain.fetch_add(static_cast<std::uint64_t>(pixels.width) * static_cast<std::uint64_t>(pixels.height), std::memory_order_relaxed);
    return pixels;
}

kit::ImagePtr wholeCaption(const kit::RecordedDrawing& caption)
{
    return kit::Image::make(renderCaption(caption, {0, 0, caption.width(), caption.height()}), 1.0);
}

// The caption job from GIF bytes, one frame at a time; `overlayFor` is told the frames' pixel
// size and says what goes over each.
std::expected<std::string, std::string> captionFrames(std::string_view data, unsigned loopCount,
    const std::function<void(std::string_view bytes)>& write, const std::function<FrameOverlay(int width, int height)>& overlayFor)
{
    const kit::DecodeLimits limits = kit::limitsFrameByFrame(kit::DecodeLimits {});
    auto delays = kit::GifFrameReader::delays(data, limits);
    if (!delays)
        return std::unexpected(delays.error());
    if (delays->empty())
        return std::unexpected("GIF: no frames");
    double total = 0;
    for (double d : *delays)
        total += d;
    const double each = total / static_cast<double>(delays->size());
    auto reader = kit::GifFrameReader::open(data, limits);
    if (!reader)
        return std::unexpected(reader.error());
    kit::GifFrameReader& r = **reader;
    kit::GifFrameWriter writer(static_cast<int>(loopCount), madeGifOptions());
    // A patch is composed onto the part of each frame it covers only, in a small bitmap the
    // writer takes in place of those pixels: the reader's canvas stays as decoded (the next
    // frame is built on it) and no frame is copied whole.
    const FrameOverlay over = overlayFor(r.width(), r.height());
    const CaptionPatch& part = over.patch;
    const int pw = part.picture ? part.picture->pixelWidth() : 0, ph = part.picture ? part.picture->pixelHeight() : 0;
    if (part.picture && (part.x < 0 || part.y < 0 || part.x + pw > r.width() || part.y + ph > r.height()))
        return std::unexpected("the caption lies outside the frame");
    kit::Bitmap frame, patch;
    for (;;) {
        auto read = r.next();
        if (!read)
            return std::unexpected(read.error());
        if (!*read)
            break;
        std::expected<void, std::string> added;
        if (part.picture) {
            if (patch.isEmpty())
                patch = kit::Bitmap::make(pw, ph);
            for (int y = 0; y < ph; ++y)
                std::memcpy(patch.row(y), r.canvas().row(part.y + y) + static_cast<std::size_t>(part.x) * 4, static_cast<std::size_t>(pw) * 4);
            drawOverlay(patch, *part.picture);
            added = writer.add(r.canvas(), each, patch, part.x, part.y);
        } else if (over.whole) {
            g_wholeFrameComposites.fetch_add(1, std::memory_order_relaxed);
            frame = r.canvas(); // the same size every time: copied into the kept memory
            drawOverlay(frame, *over.whole);
            added = writer.add(frame, each);
        } else {
            added = writer.add(r.canvas(), each); // the caption draws nothing
        }
        if (!added)
            return std::unexpected(added.error());
        if (write)
            if (std::string ready = writer.takeBytes(); !ready.empty())
                write(ready);
    }
    auto rest = writer.finish();
    if (!rest)
        return std::unexpected(rest.error());
    if (!write)
        return std::move(*rest);
    write(*rest);
    return std::string();
}

} // namespace

std::expected<std::string, std::string> captionGifData(std::string_view data, const kit::Image& overlay, unsigned loopCount,
    const std::function<void(std::string_view bytes)>& write)
{
    return captionFrames(data, loopCount, write, [&overlay](int width, int height) {
        const kit::Bitmap& over = overlay.bitmap();
        if (over.width == width && over.height == height)
            return FrameOverlay {trimmedPatch(over, 0, 0)};
        return FrameOverlay {{}, &overlay};
    });
}

std::expected<std::string, std::string> captionGifData(std::string_view data, const kit::RecordedDrawing& caption, unsigned loopCount,
    const std::function<void(std::string_view bytes)>& write)
{
    return captionFrames(data, loopCount, write, [&caption](int width, int height) {
        if (caption.width() == width && caption.height() == height)
            return FrameOverlay {captionPatch(caption)};
        FrameOverlay whole;
        whole.owned = wholeCaption(caption);
        whole.whole = whole.owned.get();
        return whole;
    });
}

CaptionPatch captionPatch(const kit::RecordedDrawing& caption)
{
    const kit::RecordedDrawing::Area ink = caption.inkArea();
    if (ink.isEmpty())
        return {};
    return trimmedPatch(renderCaption(caption, ink), ink.x, ink.y);
}

std::uint64_t captionPixelsMadeOnMainThread() { return g_captionPixelsOnMain.load(std::memory_order_relaxed); }

std::uint64_t wholeFrameComposites() { return g_wholeFrameComposites.load(std::memory_order_relaxed); }

std::shared_ptr<const kit::RecordedDrawing> captionAtFramePixels(kit::Size displayed, int pixelWidth, int pixelHeight,
    const std::function<void(kit::Canvas&)>& draw)
{
    if (pixelWidth <= 0 || pixelHeight <= 0 || !(displayed.width > 0 && displayed.height > 0))
        return nullptr;
    // The view keeps the template's aspect, so one scale fits both sides but for rounding; what
    // rounding leaves over is taken up in the height, so the caption covers the frame exactly.
    const double scale = pixelWidth / displayed.width;
    return kit::RecordedDrawing::record(pixelWidth, pixelHeight, scale, [&](kit::Canvas& canvas) {
        const double stretch = pixelHeight / (displayed.height * scale);
        if (std::abs(stretch - 1) > 1e-12)
            canvas.scaleBy(1, stretch);
        draw(canvas);
    });
}

kit::ImagePtr compositeStill(const kit::Image& picture, kit::Size displayed, const kit::Image& overlay, double screenScale)
{
    return kit::Image::make(composite(picture, 0, overlay, pixels(displayed.width, screenScale), pixels(displayed.height, screenScale)), screenScale);
}

std::optional<MadePicture> render(const CaptionJob& job, std::string* error)
{
    const std::string_view templateBytes = kit::bytesView(job.templateBytes);
    const bool fromBytes = job.animated && kit::GifDecoder::matches(templateBytes);
    if ((!job.templatePicture && !fromBytes) || (!job.overlay && !job.caption)) {
        setError(error, "no template picture");
        return std::nullopt;
    }
    // The caption as one whole overlay, for the ways that stretch it over each frame: the job's,
    // or made of its recorded caption the first time one needs it.
    kit::ImagePtr madeOverlay;
    auto overlay = [&]() -> const kit::Image& {
        if (job.overlay)
            return *job.overlay;
        if (!madeOverlay)
            madeOverlay = wholeCaption(*job.caption);
        return *madeOverlay;
    };
    MadePicture made;
    std::optional<std::string> key; // when not made of the picture itself
    if (job.animated) {
        // A made animation loops forever. Nothing of its frames is kept: the result screen plays
        // the stored file, and is given only its first frame as a still (read back from the
        // bytes, which is what a viewer of them shows).
        std::expected<std::string, std::string> bytes = std::unexpected(std::string());
        std::filesystem::path madeFile;
        if (fromBytes) {
            // Frame by frame from the template's bytes: neither the template nor the made
            // animation is ever held whole.
            // The bytes are taken as each frame is ready into one buffer about the template's
            // size, which grows by doubling: the writer's own buffer, kept whole to the end,
            // would be copied again at every batch of frames.
            // Given a file, they go there as they are ready and are never held whole at all.
            std::optional<kit::FileSink> sink;
            if (!job.bytesFile.empty()) {
                if (auto created = kit::FileSink::create(job.bytesFile))
                    sink = std::move(*created);
                else
                    std::fprintf(stderr, "mirel: the made picture is kept in memory: %s\n", created.error().c_str());
            }
            std::string gif, sinkError;
            if (!sink)
                gif.reserve(templateBytes.size());
            auto take = [&](std::string_view ready) {
                if (!sink)
                    gif.append(ready);
                else if (sinkError.empty())
                    if (auto appended = sink->append(ready); !appended)
                        sinkError = appended.error();
            };
            bytes = job.caption && !job.overlay ? captionGifData(templateBytes, *job.caption, 0, take)
                                                : captionGifData(templateBytes, *job.overlay, 0, take);
            if (bytes && sink) {
                if (auto finished = sinkError.empty() ? sink->finish() : std::unexpected(sinkError); finished)
                    madeFile = sink->path();
                else
                    bytes = std::unexpected("the made picture could not be written: " + finished.error());
            } else if (bytes) {
                bytes = std::move(gif);
            }
            if (!bytes)
                setError(error, bytes.error());
        }
        if (!bytes && job.templatePicture && job.templatePicture->isAnimated()) {
            // No GIF bytes to read (a picture given decoded): its frames, one at a time.
            const kit::Image& gifImage = *job.templatePicture;
            const double delay = gifImage.duration() / static_cast<double>(gifImage.frames().size());
            bytes = writeWithOverlay(gifImage, delay, 0, overlay(), job.screenScale);
            if (!bytes)
                setError(error, "Could not finalize image destination: " + bytes.error());
        }
        std::optional<FirstFrame> first;
        if (bytes && !madeFile.empty()) {
            int fd = ::open(madeFile.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                first = firstFrameOf(kit::GifFrameReader::open(fd), job.shownPixels, job.screenScale);
                ::close(fd);
            }
        } else if (bytes) {
            first = firstFrameOf(kit::GifFrameReader::open(*bytes), job.shownPixels, job.screenScale);
        }
        if (first) {
            made.heightAndWidthRatio = first->heightAndWidthRatio;
            key = std::move(first->key);
            made.picture = std::move(first->still);
            made.bytes = std::move(*bytes);
            made.file = std::exchange(madeFile, {});
        } else if (job.templatePicture) {
            if (auto picture = animatedGIFWithData(templateBytes, overlay(), job.screenScale)) {
                // The encoder gave nothing (a template that is not a GIF, or one the frame
                // job could not read): the frames are made from the downloaded bytes instead,
                // then encoded evenly.
                const std::size_t n = picture->frames().size();
                double each = picture->duration() / static_cast<double>(n);
                auto gif = kit::GifEncoder::encode(picture->frames(), std::vector<double>(n, each), 0);
                if (gif) {
                    if (auto still = firstFrame(kit::Bitmap(picture->bitmap()), job.shownPixels, job.screenScale)) {
                        key = std::move(still->key);
                        made.picture = std::move(still->still);
                    }
                    made.bytes = std::move(*gif);
                    const kit::Size size = job.templatePicture->size();
                    made.heightAndWidthRatio = size.width > 0 ? static_cast<float>(size.height / size.width) : 0;
                } else {
                    setError(error, gif.error());
                }
            }
        }
        if (!madeFile.empty()) { // written, but not what is kept
            std::error_code ec;
            std::filesystem::remove(madeFile, ec);
        }
        made.animated = true;
    } else {
        made.picture = compositeStill(*job.templatePicture, job.displayed, overlay(), job.screenScale);
        if (auto png = kit::PngCodec::encode(made.picture->bitmap()))
            made.bytes = std::move(*png);
        else
            setError(error, png.error());
        made.heightAndWidthRatio = job.displayed.width > 0 ? static_cast<float>(job.displayed.height / job.displayed.width) : 0;
    }
    if (!made.picture || (made.bytes.empty() && made.file.empty())) {
        if (error && error->empty())
            *error = "the picture could not be made";
        return std::nullopt;
    }
    made.key = key ? std::move(*key) : PictureKey::make(made.picture, ".png");
    if (made.key.empty()) {
        if (!made.file.empty()) {
            std::error_code ec;
            std::filesystem::remove(made.file, ec);
        }
        setError(error, "the picture has no key");
        return std::nullopt;
    }
    return made;
}

} // namespace mirel::MadePictureRendering
