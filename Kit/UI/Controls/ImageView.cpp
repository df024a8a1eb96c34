#include "Kit/UI/Controls/ImageView.h"

#include "Kit/Graphics/ImageCatalog.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/ImageCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kit {

namespace {
// One pass through an animation's pictures: the duration set, or a 30th of a second each.
double cycleDuration(double setDuration, std::size_t pictures) { return setDuration > 0 ? setDuration : pictures / 30.0; }
} // namespace

ImageView::ImageView()
    : ImageView(Rect {})
{
}

ImageView::ImageView(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(ImagePtr image)
    : ImageView(Rect {{0, 0}, image ? image->size() : Size {}})
{
    setImage(std::move(image));
}

std::string ImageView::debugDescription() const
{
    if (!m_image)
        return {};
    Size s = m_image->size();
    char buf[64];
    std::snprintf(buf, sizeof buf, "image=%gx%g%s", s.width, s.height, m_image->isAnimated() ? " animated" : "");
    return buf;
}

void ImageView::setImage(ImagePtr image)
{
    if (image == m_image)
        return;
    // A playback a load started plays that load's picture: another picture ends it.
    if (m_playbackFromLoad)
        setPlayback(nullptr);
    m_image = std::move(image);
    m_imageStart = Clock::now();
    setNeedsDisplay();
}

void ImageView::setPlayback(std::unique_ptr<AnimationPlayback> playback)
{
    m_playback = std::move(playback);
    m_playbackFromLoad = false;
    if (m_playback) {
        // Called on the main thread, and only while the playback (owned here) lives.
        m_playback->setChanged([this] { setNeedsDisplay(); });
    }
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(ImagePtr image)
{
    m_highlightedImage = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void ImageView::setDimmed(bool dimmed)
{
    m_dimmed = dimmed;
    setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<ImagePtr> images)
{
    std::erase(images, nullptr);
    m_animationImages = std::move(images);
    if (m_animationImages.empty())
        stopAnimating();
}

void ImageView::startAnimating()
{
    if (m_animationImages.empty())
        return;
    m_animating = true;
    m_animationStart = Clock::now();
    setNeedsDisplay();
}

void ImageView::stopAnimating()
{
    m_animating = false;
    setNeedsDisplay();
}

bool ImageView::isAnimating() const
{
    if (!m_animating || m_animationImages.empty())
        return false;
    if (m_repeatCount <= 0)
        return true;
    double duration = cycleDuration(m_animationDuration, m_animationImages.size());
    return Clock::now() - m_animationStart < duration * m_repeatCount;
}

// The load under way. Its completion holds it weakly: once the view starts another load, cancels
// or goes, the record is gone and whatever still arrives for it is dropped.
struct ImageView::PendingLoad {
    ImageView* view = nullptr;
    std::string url;
    ImageLoadCompletion completion;
    std::shared_ptr<ImageDownloadToken> token;
};

ImageView::~ImageView()
{
    m_playbackFromLoad = false; // the playback goes with the view; nothing to repaint
    cancelImageLoad();
}

void ImageView::cancelImageLoad()
{
    auto load = std::move(m_load);
    m_load.reset();
    if (m_playbackFromLoad)
        setPlayback(nullptr);
    if (load && load->token)
        load->token->cancel();
}

void ImageView::setImageWithUrl(const std::string& url, ImagePtr placeholder, ImageLoadCompletion completion)
{
    if (m_load && !url.empty() && m_load->url == url) {
        // Asked again while the same picture is on its way (cells ask at every layout pass):
        // the load goes on, and the latest completion is the one that hears of it.
        setImage(std::move(placeholder));
        m_load->completion = std::move(completion);
        return;
    }
    cancelImageLoad();
    m_imageUrl = url;
    setImage(std::move(placeholder));

    const std::optional<Size> viewPixels = pixelsForLoad();
    m_loadPixels = viewPixels;
    auto& cache = ImageCache::shared();
    const std::string key = ImageCache::keyForUrl(url);
    const bool downloadable = ImageDownloader::isDownloadableUrl(url);
    // The whole picture, or one read for a view of this very size (a cell scrolled back).
    auto [cached, reduced] = url.empty() ? ImageCache::MemoryPicture {} : cache.pictureFromMemory(key, viewPixels);
    m_loadFromMemory = static_cast<bool>(cached);
    if (cached) {
        setImage(cached);
        if (!(m_handsFileBytes && completion && downloadable)) {
            if (completion) {
                ImageDownloadResult result;
                result.image = std::move(cached);
                result.reduced = reduced;
                result.url = url;
                result.fromCache = true;
                completion(result);
            }
            return;
        }
        // Shown at once; the completion hears of it below, with the file's bytes, which the
        // downloader reads off the main thread (no pixel decoded again).
    }

    auto load = std::make_shared<PendingLoad>();
    load->view = this;
    load->url = url;
    load->completion = std::move(completion);
    m_load = load;
    std::weak_ptr<PendingLoad> weak = load;
    auto finish = [weak, viewPixels](const ImageDownloadResult& result) {
        auto load = weak.lock();
        if (!load || load->view->m_load != load)
            return;
        ImageView* view = load->view;
        view->m_load.reset();
        if (result.image) {
            view->setImage(result.image);
            if (viewPixels)
                view->playIfOnlyFirstFrame(result, *viewPixels);
        }
        if (load->completion)
            load->completion(result);
    };
    if (cached) {
        ImageDownloadOptions options;
        options.viewPixels = viewPixels;
        load->token = ImageDownloader::shared().download(url, finish, {}, options);
        return;
    }
    auto fail = [finish, url] {
        // A made picture's key, or an address the downloader refuses: the cache does not have
        // it, and it is never opened as a path.
        ImageDownloadResult result;
        result.url = url;
        result.error = url.empty() ? "no address"
            : url.find("://") == std::string::npos ? "not in the image cache" : "not an http or https address";
        finish(result);
    };
    if (!url.empty() && cache.diskHasKey(key)) {
        // On disk: decoded off the main thread, so a grid scrolling over cached pictures keeps
        // its frames. A file held is never fetched again: one that cannot be decoded ends the
        // load with the error; only a file that cannot be read is fetched again, when it has an
        // address. The view's load is the only owner of its record: once the view shows another
        // picture, cancels or goes, the read is dropped before its turn or between its passes.
        cache.imageFromDiskAsync(key, [weak, finish, fail, url, downloadable, viewPixels](ImageCache::DiskPicture read) {
            auto load = weak.lock();
            if (!load || load->view->m_load != load)
                return;
            if (read.bytes) {
                ImageDownloadResult result;
                result.url = url;
                result.fromCache = true;
                if (read.image) {
                    result.reduced = read.reduced;
                    result.image = std::move(read.image);
                    result.bytes = std::move(read.bytes);
                } else {
                    result.error = std::move(read.error);
                }
                finish(result);
            } else if (downloadable) {
                ImageDownloadOptions options;
                options.useCache = false;
                options.viewPixels = viewPixels;
                load->token = ImageDownloader::shared().download(url, finish, {}, options);
            } else {
                fail();
            }
        }, viewPixels, [weak] { return weak.expired(); });
        return;
    }
    if (!downloadable) {
        dispatchMainAsync(fail);
        return;
    }
    // The cache was asked just now; the downloader need not ask it again.
    ImageDownloadOptions options;
    options.useCache = false;
    options.viewPixels = viewPixels;
    load->token = ImageDownloader::shared().download(url, finish, {}, options);
}

std::optional<Size> ImageView::pixelsForLoad() const
{
    if (!m_decodesForItsSize)
        return std::nullopt;
    Size points = bounds().size;
    if (points.width <= 0 || points.height <= 0)
        points = Size {200, 200};
    const double scale = ImageCatalog::shared().defaultScale();
    return Size {points.width * scale, points.height * scale};
}

void ImageView::forgetLoadFromMemory()
{
    if (!m_imageUrl.empty() && !m_loadFromMemory)
        ImageCache::shared().removeFromMemory(ImageCache::keyForUrl(m_imageUrl), m_loadPixels);
}

void ImageView::playIfOnlyFirstFrame(const ImageDownloadResult& result, Size viewPixels)
{
    // A GIF arrives for a view as its first frame alone (or made smaller): it plays from the
    // file's bytes a frame at a time, at the pixels the view shows it at. A file of one frame
    // stays the still that arrived; nothing decodes it again.
    if (!result.reduced || result.image->isAnimated() || ImageDecoder::formatOf(bytesView(result.bytes)) != ImageFormat::Gif)
        return;
    // Frames that cover the view however the picture is fitted to it (filled, it is cut, not
    // blurred), never larger than the file's own.
    const Size shown = result.image->size();
    if (!(shown.width > 0 && shown.height > 0))
        return;
    const double cover = std::max(viewPixels.width / shown.width, viewPixels.height / shown.height);
    AnimationPlayback::Options options;
    options.scale = ImageDownloader::scaleForUrl(result.url);
    options.limits = limitsFrameByFrame(ImageDownloader::shared().decodeLimits());
    options.stillShownByOwner = true;
    auto playback = AnimationPlayback::open(result.bytes, Size {shown.width * cover, shown.height * cover}, options);
    if (!playback)
        return; // the first frame stays, as before
    setPlayback(std::move(*playback));
    m_playbackFromLoad = true;
}

std::pair<const Image*, std::size_t> ImageView::displayedFrame(double now) const
{
    if (m_animating && !m_animationImages.empty()) {
        std::size_t n = m_animationImages.size();
        double duration = cycleDuration(m_animationDuration, n);
        double t = now - m_animationStart;
        if (m_repeatCount <= 0 || t < duration * m_repeatCount) {
            double cycle = std::fmod(std::max(0.0, t), duration);
            std::size_t i = std::min(n - 1, static_cast<std::size_t>(cycle / (duration / n)));
            return {m_animationImages[i].get(), 0};
        }
    }
    if (m_playback && !(m_highlighted && m_highlightedImage)) {
        // The frame stays alive until the playback moves on, after this paint.
        if (const ImagePtr& frame = m_playback->frame(now))
            return {frame.get(), 0};
    }
    const ImagePtr& shown = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
    if (!shown)
        return {nullptr, 0};
    if (!shown->isAnimated() || shown->duration() <= 0)
        return {shown.get(), 0};
    // Loop through the frames by their delays; a loop count above 0 stops on the last frame.
    double total = shown->duration();
    double t = std::max(0.0, now - m_imageStart);
    if (shown->loopCount() > 0 && t >= total * shown->loopCount())
        return {shown.get(), shown->frames().size() - 1};
    double within = std::fmod(t, total);
    const auto& delays = shown->delays();
    for (std::size_t i = 0; i < delays.size(); ++i) {
        if (within < delays[i])
            return {shown.get(), i};
        within -= delays[i];
    }
    return {shown.get(), shown->frames().size() - 1};
}

double ImageView::nextContentChange(double now) const
{
    const double never = std::numeric_limits<double>::infinity();
    double next = never;
    if (m_animating && !m_animationImages.empty()) {
        std::size_t n = m_animationImages.size();
        double duration = cycleDuration(m_animationDuration, n);
        double t = std::max(0.0, now - m_animationStart);
        if (m_repeatCount <= 0 || t < duration * m_repeatCount) {
            // The next picture's turn, or the end, when the still picture shows again.
            double step = duration / n;
            double edge = (std::floor(t / step + 1e-9) + 1) * step;
            if (m_repeatCount > 0)
                edge = std::min(edge, duration * m_repeatCount);
            next = m_animationStart + edge;
        }
    } else if (m_playback && !(m_highlighted && m_highlightedImage)) {
        // Asked only while the view is on screen: a playback not asked decodes nothing.
        return m_playback->nextChange(now);
    } else {
        const ImagePtr& shown = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
        if (!shown || !shown->isAnimated() || shown->duration() <= 0)
            return never;
        // Where displayedFrame moves to the next frame, by the frames' delays.
        double total = shown->duration();
        double t = std::max(0.0, now - m_imageStart);
        if (shown->loopCount() > 0 && t >= total * shown->loopCount())
            return never; // resting on the last frame
        double cycles = std::floor(t / total);
        double within = t - cycles * total;
        double edge = total;
        double sum = 0;
        for (double delay : shown->delays()) {
            sum += delay;
            if (sum > within + 1e-9) {
                edge = sum;
                break;
            }
        }
        next = m_imageStart + cycles * total + std::min(edge, total);
    }
    // Never a time already passed: the host would wake for it at once, again and again.
    return std::max(next, now + 1e-3);
}

Size ImageView::sizeThatFits(Size) const { return m_image ? m_image->size() : Size {}; }

void ImageView::draw(Canvas& canvas, const Rect& rect)
{
    auto [image, frame] = displayedFrame(Clock::now());
    if (!image)
        return;
    Rect b = bounds();
    Rect dest = image->isResizable() ? b : contentRect(contentMode(), image->size(), b);
    canvas.drawImage(*image, dest, 1.0, frame);
    if (m_dimmed)
        canvas.drawImageTinted(*image, dest, Color::black().withAlpha(0.35), frame);
}

std::optional<Rect> ImageView::paintedArea(const Rect& bounds) const
{
    // The picture as draw places it (a filling mode may reach past the bounds), at the time
    // it is drawn.
    const Image* image = displayedFrame(Clock::now()).first;
    if (!image)
        return bounds;
    Rect b = this->bounds();
    return bounds.united(image->isResizable() ? b : contentRect(contentMode(), image->size(), b));
}

} // namespace kit
