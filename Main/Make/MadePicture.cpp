#include "Main/Make/MadePicture.h"

#include "Kit/Graphics/AnimatedGif.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Main/Store/PictureKey.h"

#include <cmath>
#include <vector>

namespace mirel::MadePictureRendering {

namespace {

int pixels(double points, double scale) { return std::max(1, static_cast<int>(std::lround(points * scale))); }

// One frame of `picture` with the overlay stretched over the whole canvas, `width` x `height`
// pixels.
kit::Bitmap composite(const kit::Image& picture, std::size_t frame, const kit::Image& overlay, int width, int height)
{
    kit::Bitmap bitmap = kit::Bitmap::make(width, height);
    kit::Canvas canvas(bitmap, 1.0);
    kit::Rect all {0, 0, static_cast<double>(width), static_cast<double>(height)};
    canvas.drawImage(picture, all, 1.0, frame);
    canvas.drawImage(overlay, all);
    return bitmap;
}

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

} // namespace

std::optional<std::string> UIImageAnimatedGIFRepresentationWithOverlay(const kit::Image& picture, double duration, unsigned loopCount,
    const kit::Image& overlay, double screenScale, std::string* error)
{
    if (!picture.isAnimated())
        return std::nullopt;
    const std::size_t n = picture.frames().size();
    const double delay = (duration > 0 ? duration : picture.duration()) / static_cast<double>(n);
    std::vector<kit::Bitmap> frames;
    frames.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const kit::Bitmap& source = picture.frames()[i];
        double pointWidth = source.width / picture.scale(), pointHeight = source.height / picture.scale();
        frames.push_back(composite(picture, i, overlay, pixels(pointWidth, screenScale), pixels(pointHeight, screenScale)));
    }
    auto gif = kit::GifEncoder::encode(frames, std::vector<double>(n, delay), static_cast<int>(loopCount));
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
    auto decoded = kit::ImageDecoder::decode(data, {.scale = 1.0});
    if (!decoded || !*decoded)
        return nullptr;
    const kit::Image& source = **decoded;
    const std::size_t n = source.frames().size();
    std::vector<kit::Bitmap> frames;
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const kit::Bitmap& frame = source.frames()[i];
        if (frame.isEmpty())
            continue; // a missing frame adds neither a picture nor a delay
        frames.push_back(composite(source, i, overlay, frame.width, frame.height));
        if (i < source.delays().size())
            total += source.delays()[i];
    }
    if (frames.empty())
        return nullptr;
    if (total <= 0)
        total = 0.1 * static_cast<double>(n);
    const double each = total / static_cast<double>(frames.size());
    std::vector<double> delays(frames.size(), each);
    return kit::Image::makeAnimated(std::move(frames), std::move(delays), screenScale, 0);
}

kit::ImagePtr compositeStill(const kit::Image& picture, kit::Size displayed, const kit::Image& overlay, double screenScale)
{
    return kit::Image::make(composite(picture, 0, overlay, pixels(displayed.width, screenScale), pixels(displayed.height, screenScale)), screenScale);
}

std::optional<MadePicture> render(const CaptionJob& job, std::string* error)
{
    if (!job.templatePicture || !job.overlay) {
        setError(error, "no template picture");
        return std::nullopt;
    }
    MadePicture made;
    if (job.animated) {
        const kit::Image& gifImage = *job.templatePicture;
        made.heightAndWidthRatio = gifImage.size().width > 0 ? static_cast<float>(gifImage.size().height / gifImage.size().width) : 0;
        // A made animation loops forever.
        if (auto bytes = UIImageAnimatedGIFRepresentationWithOverlay(gifImage, gifImage.duration(), 0, *job.overlay, job.screenScale, error)) {
            made.picture = kit::AnimatedGif::decode(*bytes, job.screenScale);
            made.bytes = std::move(*bytes);
        } else if (auto picture = animatedGIFWithData(job.templateBytes, *job.overlay, job.screenScale)) {
            // The encoder gave nothing (a one-frame template arrives as a still picture): the
            // frames are made from the downloaded bytes instead, then encoded evenly.
            const std::size_t n = picture->frames().size();
            double each = picture->duration() / static_cast<double>(n);
            auto gif = kit::GifEncoder::encode(picture->frames(), std::vector<double>(n, each), 0);
            if (gif) {
                made.picture = std::move(picture);
                made.bytes = std::move(*gif);
            } else {
                setError(error, gif.error());
            }
        }
    } else {
        made.picture = compositeStill(*job.templatePicture, job.displayed, *job.overlay, job.screenScale);
        if (auto png = kit::PngCodec::encode(made.picture->bitmap()))
            made.bytes = std::move(*png);
        else
            setError(error, png.error());
        made.heightAndWidthRatio = job.displayed.width > 0 ? static_cast<float>(job.displayed.height / job.displayed.width) : 0;
    }
    if (!made.picture || made.bytes.empty()) {
        if (error && error->empty())
            *error = "the picture could not be made";
        return std::nullopt;
    }
    made.key = PictureKey::make(made.picture, ".png");
    if (made.key.empty()) {
        setError(error, "the picture has no key");
        return std::nullopt;
    }
    return made;
}

} // namespace mirel::MadePictureRendering
