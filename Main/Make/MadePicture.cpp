#include "Main/Make/MadePicture.h"

#include "Kit/Core/Files.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/ImageScaling.h"
#include "Kit/Graphics/PngCodec.h"
#include "Main/Store/PictureKey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace mirel::MadePictureRendering {

namespace {

// Frames of few colours (drawn templates with a caption) get only as many colours as keep the
// mean squared RGB distance of their drawn pixels within this (an RMS error of 1.8 a channel),
// no colour further than 16 times it (7.3 a channel): on the catalogue's animated template that
// made the file a fifth smaller (fewer, closer-lying colours compress better and need a smaller
// colour table) at 52.8 dB, where the exact colours gave 56.4 dB. Photo-like frames are
// quantised to 255 colours as before.
constexpr double kMadeGifPaletteError = 10;

// A job that also keeps the small copies of its frames for the result screen works two frames at
// a time instead of the writer's six: the copies grow to that screen's whole budget (27 MB for
// 100 frames of 480 x 480) while the job's frames in flight are still held, and on two cores two
// frames at a time took no longer than six (the bytes written are the same either way).
constexpr int kShownJobWindow = 2;

kit::GifFrameWriter::Options madeGifOptions()
{
    kit::GifFrameWriter::Options options;
    options.paletteError = kMadeGifPaletteError;
    return options;
}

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

// How much smaller than its `width` x `height` pixels an animation of `frameCount` frames is
// kept to fit `fit` (pixels; none when empty) and `maxTotalPixels` for all frames (when above 0).
double shownFactor(int width, int height, std::size_t frameCount, kit::Size fit, double maxTotalPixels)
{
    double factor = 1;
    if (fit.width >= 1 && fit.height >= 1 && width > 0 && height > 0)
        factor = std::min({1.0, fit.width / width, fit.height / height});
    const double all = static_cast<double>(width) * height * static_cast<double>(std::max<std::size_t>(frameCount, 1));
    if (maxTotalPixels > 0 && all > 0)
        factor = std::min(factor, std::sqrt(maxTotalPixels / all));
    return factor;
}

// What a viewer of the written GIF shows, frame by frame, as the writer decides it: the same
// picture decoding the bytes again would give, without doing so. Frames larger than `fit`
// (pixels; none when empty) or than `maxTotalPixels` for all of them are kept scaled down, each
// as it is decided, the picture's size in points unchanged: a result screen shows a small copy,
// and a long animation kept whole would cost more than the whole job. The picture key is then
// made of the whole first frame at once, so that frame is not kept beside the small copies.
struct ShownFrames {
    kit::Size fit;
    double maxTotalPixels = 0; // all frames together, when above 0
    std::size_t frameCount = 1;
    std::mutex mutex;
    std::vector<kit::Bitmap> frames;
    std::vector<double> delays;
    std::string firstKey; // the key of the whole first frame, when the frames are made smaller
    int width = 0, height = 0;
    double factor = 1;

    kit::GifFrameWriter::Options options()
    {
        kit::GifFrameWriter::Options options = madeGifOptions();
        options.window = kShownJobWindow;
        options.shown = [this](kit::Bitmap frame, double delay) { add(std::move(frame), delay); };
        return options;
    }
    void add(kit::Bitmap frame, double delay)
    {
        std::lock_guard lock(mutex);
        if (frames.empty()) {
            width = frame.width, height = frame.height;
            factor = shownFactor(width, height, frameCount, fit, maxTotalPixels);
            frames.reserve(frameCount);
            delays.reserve(frameCount);
        }
        if (factor < 1) {
            const int smallWidth = pixels(frame.width, factor), smallHeight = pixels(frame.height, factor);
            if (frames.empty()) {
                auto first = kit::Image::make(std::move(frame), 1.0);
                firstKey = PictureKey::make(first, ".png");
                frame = kit::shrinkBitmap(first->bitmap(), smallWidth, smallHeight);
            } else {
                frame = kit::shrinkBitmap(frame, smallWidth, smallHeight);
            }
        }
        frames.push_back(std::move(frame));
        delays.push_back(delay);
    }
    bool whole() const { return factor >= 1; }
    kit::ImagePtr picture(double scale, int loopCount)
    {
        std::lock_guard lock(mutex);
        if (frames.empty())
            return nullptr;
        scale *= factor;
        if (frames.size() == 1)
            return kit::Image::make(std::move(frames.front()), scale);
        // As read back: no loop block (a count of 1) plays once.
        return kit::Image::makeAnimated(std::move(frames), std::move(delays), scale, std::clamp(loopCount, 0, 65535));
    }
};

// The animated picture with the overlay over every frame, composed one frame at a time into one
// reused canvas and handed to the GIF writer, which works on a few frames at once.
std::expected<std::string, std::string> writeWithOverlay(const kit::Image& picture, double delay, int loopCount, const kit::Image& overlay,
    double screenScale, ShownFrames* shown)
{
    kit::GifFrameWriter writer(loopCount, shown ? shown->options() : madeGifOptions());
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
    auto gif = writeWithOverlay(picture, delay, static_cast<int>(loopCount), overlay, screenScale, nullptr);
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

std::expected<std::string, std::string> captionGifData(std::string_view data, const kit::Image& overlay, unsigned loopCount,
    const std::function<void(std::string_view bytes)>& write, std::function<void(kit::Bitmap shown, double delay)> shown)
{
    auto delays = kit::GifFrameReader::delays(data);
    if (!delays)
        return std::unexpected(delays.error());
    if (delays->empty())
        return std::unexpected("GIF: no frames");
    double total = 0;
    for (double d : *delays)
        total += d;
    const double each = total / static_cast<double>(delays->size());
    auto reader = kit::GifFrameReader::open(data);
    if (!reader)
        return std::unexpected(reader.error());
    kit::GifFrameReader& r = **reader;
    kit::GifFrameWriter::Options options = madeGifOptions();
    if (shown)
        options.window = kShownJobWindow;
    options.shown = std::move(shown);
    kit::GifFrameWriter writer(static_cast<int>(loopCount), options);
    // An overlay of the frame's size is composed onto the part of each frame it covers only,
    // in a small bitmap the writer takes in place of those pixels: the reader's canvas stays as
    // decoded (the next frame is built on it) and no frame is copied whole.
    const kit::Bitmap& over = overlay.bitmap();
    const bool sameSize = over.width == r.width() && over.height == r.height();
    int x0 = over.width, y0 = over.height, x1 = 0, y1 = 0;
    for (int y = 0; sameSize && y < over.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(over.row(y));
        for (int x = 0; x < over.width; ++x)
            if (row[x] >> 24) {
                x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
            }
    }
    kit::ImagePtr part;
    if (sameSize && x0 < x1) {
        kit::Bitmap crop = kit::Bitmap::make(x1 - x0, y1 - y0);
        for (int y = y0; y < y1; ++y)
            std::memcpy(crop.row(y - y0), over.row(y) + static_cast<std::size_t>(x0) * 4, static_cast<std::size_t>(x1 - x0) * 4);
        part = kit::Image::make(std::move(crop), 1.0);
    }
    kit::Bitmap frame, patch;
    for (;;) {
        auto read = r.next();
        if (!read)
            return std::unexpected(read.error());
        if (!*read)
            break;
        std::expected<void, std::string> added;
        if (sameSize && !part)
            added = writer.add(r.canvas(), each); // the overlay draws nothing
        else if (part) {
            if (patch.isEmpty())
                patch = kit::Bitmap::make(x1 - x0, y1 - y0);
            for (int y = y0; y < y1; ++y)
                std::memcpy(patch.row(y - y0), r.canvas().row(y) + static_cast<std::size_t>(x0) * 4, static_cast<std::size_t>(x1 - x0) * 4);
            drawOverlay(patch, *part);
            added = writer.add(r.canvas(), each, patch, x0, y0);
        } else {
            frame = r.canvas(); // the same size every time: copied into the kept memory
            drawOverlay(frame, overlay);
            added = writer.add(frame, each);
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

kit::ImagePtr compositeStill(const kit::Image& picture, kit::Size displayed, const kit::Image& overlay, double screenScale)
{
    return kit::Image::make(composite(picture, 0, overlay, pixels(displayed.width, screenScale), pixels(displayed.height, screenScale)), screenScale);
}

std::optional<MadePicture> render(const CaptionJob& job, std::string* error)
{
    const bool fromBytes = job.animated && kit::GifDecoder::matches(job.templateBytes);
    if ((!job.templatePicture && !fromBytes) || !job.overlay) {
        setError(error, "no template picture");
        return std::nullopt;
    }
    MadePicture made;
    std::optional<std::string> key; // when not made of the picture itself
    if (job.animated) {
        // A made animation loops forever. The picture shown afterwards is what the writer says a
        // viewer of the bytes shows, not the bytes decoded again.
        auto shown = std::make_unique<ShownFrames>();
        shown->fit = job.shownPixels;
        shown->maxTotalPixels = job.shownTotalPixels;
        std::expected<std::string, std::string> bytes = std::unexpected(std::string());
        std::filesystem::path madeFile;
        if (fromBytes) {
            if (auto delays = kit::GifFrameReader::delays(job.templateBytes))
                shown->frameCount = delays->size();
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
                gif.reserve(job.templateBytes.size());
            bytes = captionGifData(job.templateBytes, *job.overlay, 0, [&](std::string_view ready) {
                if (!sink)
                    gif.append(ready);
                else if (sinkError.empty())
                    if (auto appended = sink->append(ready); !appended)
                        sinkError = appended.error();
            }, shown->options().shown);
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
            shown = std::make_unique<ShownFrames>();
            shown->fit = job.shownPixels;
            shown->maxTotalPixels = job.shownTotalPixels;
            shown->frameCount = job.templatePicture->frames().size();
            const kit::Image& gifImage = *job.templatePicture;
            const double delay = gifImage.duration() / static_cast<double>(gifImage.frames().size());
            bytes = writeWithOverlay(gifImage, delay, 0, *job.overlay, job.screenScale, shown.get());
            if (!bytes)
                setError(error, "Could not finalize image destination: " + bytes.error());
        }
        if (bytes && shown->width > 0) {
            made.heightAndWidthRatio = static_cast<float>(static_cast<double>(shown->height) / shown->width);
            made.wholePicture = shown->whole();
            if (!made.wholePicture)
                key = shown->firstKey;
            made.picture = shown->picture(job.screenScale, 0);
            made.bytes = std::move(*bytes);
            made.file = std::exchange(madeFile, {});
        } else if (job.templatePicture) {
            if (auto picture = animatedGIFWithData(job.templateBytes, *job.overlay, job.screenScale)) {
                // The encoder gave nothing (a template that is not a GIF, or one the frame
                // job could not read): the frames are made from the downloaded bytes instead,
                // then encoded evenly.
                const std::size_t n = picture->frames().size();
                double each = picture->duration() / static_cast<double>(n);
                auto gif = kit::GifEncoder::encode(picture->frames(), std::vector<double>(n, each), 0);
                if (gif) {
                    made.picture = std::move(picture);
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
    } else {
        made.picture = compositeStill(*job.templatePicture, job.displayed, *job.overlay, job.screenScale);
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
