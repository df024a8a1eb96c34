#pragma once

#include "Kit/Graphics/AnimationPlayback.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/ViewAnimation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Shows a picture by its content mode (stretched by default). An animated picture plays by
// itself while the view is on screen, frame by frame on the clock at its own delays (the view
// asks the renderer for each next frame, and a view not on screen asks for none); a list of
// animation pictures plays between startAnimating and stopAnimating. An animation played from
// its file (AnimationPlayback) plays by the same rules, its frames decoded as they come due; the
// picture shows until its first frame is ready (or while the pixel budget has no room for it),
// and a late frame shows when it lands. Takes no
// touches unless told to.
// How an image view's load by address ended: the picture (from the cache or the network) or an
// error, and the address.
using ImageLoadCompletion = std::function<void(const ImageDownloadResult& result)>;

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    // Sized to the picture.
    explicit ImageView(ImagePtr image);

    const char* className() const override { return "ImageView"; }
    std::string debugDescription() const override;

    const ImagePtr& image() const { return m_image; }
    void setImage(ImagePtr image);
    const ImagePtr& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(ImagePtr image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // Drawn darker, as a control's picture is while a finger is on it.
    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimmed; }

    const std::vector<ImagePtr>& animationImages() const { return m_animationImages; }
    void setAnimationImages(std::vector<ImagePtr> images);
    double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double seconds) { m_animationDuration = seconds; }
    int animationRepeatCount() const { return m_repeatCount; }
    void setAnimationRepeatCount(int count) { m_repeatCount = count; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;

    // Plays the animation in place of the picture (which shows until its first frame is
    // decoded, or for good when the file has none); null stops it. The playback lives and dies
    // with the view.
    void setPlayback(std::unique_ptr<AnimationPlayback> playback);
    AnimationPlayback* playback() const { return m_playback.get(); }

    // Shows the placeholder, then the picture at the address, never touching the network for a
    // picture the image cache holds: one in its memory shows at once, with the completion run
    // before this returns; one on its disk is decoded on the worker pool and shows a moment later
    // (a file on disk that cannot be decoded is not fetched again: it would bring the same bytes).
    // Otherwise the shared downloader fetches it (and keeps it in the cache) and the picture
    // replaces the placeholder when it arrives. A failed load leaves the placeholder and hands the
    // completion the error (with no bytes: nothing acts on a picture that cannot be shown). An address that is not http(s) (a made picture's key) is looked up in
    // the cache only, never opened as a path. A new load, cancelImageLoad or the view's end
    // cancels the earlier load, whose result is then dropped: neither its picture nor its
    // completion ever arrive, so a reused cell never shows an earlier row's picture. The same
    // address asked again while its load is under way (a layout pass) keeps that load and only
    // takes the new placeholder and completion. Apart from a
    // memory hit, the completion always runs later, on the main thread.
    void setImageWithUrl(const std::string& url, ImagePtr placeholder, ImageLoadCompletion completion = {});
    // Loads by address decode within a budget fitted to the view: the limits for a view of its
    // bounds (200 x 200 points before it has any) at the screen's scale; a picture over them
    // fails like a damaged one (a JPEG is decoded at a reduced size instead where it can be, and
    // the result says `reduced`). A GIF of several frames is never decoded whole here: it
    // arrives as its first frame (`reduced`) and then plays from the file's bytes a frame at a
    // time, each composed at the view's pixels (AnimationPlayback, held in the pixel budget; the
    // first frame stays while the budget has no room), only while the view is on screen;
    // another picture, another load or cancelImageLoad ends that playback. A GIF of one frame
    // is a still, decoded once. The result's `image` is then
    // a stand-in to show; acts on the picture take `result.file()`. On by default, so a list, a cell or an avatar never pays for a
    // picture it cannot show; a screen that needs the whole picture (the viewer, the maker, a
    // picture about to be sent) turns it off.
    void setDecodesForItsSize(bool fitted) { m_decodesForItsSize = fitted; }
    bool decodesForItsSize() const { return m_decodesForItsSize; }
    // A picture shown from memory hands its completion no bytes: most views drop them, and
    // reading them means reading the whole file again. A view whose owner acts on the file it
    // shows (a panel that sends and favourites what it previews) turns this on: a memory hit
    // then shows at once and its completion runs later with the file's bytes, read from the disk
    // store off the main thread (nothing decoded again). Off by default.
    void setHandsFileBytes(bool hands) { m_handsFileBytes = hands; }
    // Drops from the image cache's memory what this view's last load kept there: the whole
    // picture under its address, and the picture read reduced for this view's size. Pictures
    // kept for other views' sizes (the cells of a list under a viewer) stay, and a load shown
    // from memory kept nothing: what it was shown is another view's, and stays.
    void forgetLoadFromMemory();
    void cancelImageLoad();
    // The address of the current (or last) load; empty when none.
    const std::string& imageUrl() const { return m_imageUrl; }

    // The picture and frame shown at `now`.
    std::pair<const Image*, std::size_t> displayedFrame(double now) const;

    Size sizeThatFits(Size size) const override;
    void draw(Canvas& canvas, const Rect& rect) override;
    std::optional<Rect> paintedArea(const Rect& bounds) const override;
    double nextContentChange(double now) const override;

    ~ImageView() override;

private:
    struct PendingLoad;

    ImagePtr m_image;
    ImagePtr m_highlightedImage;
    bool m_highlighted = false;
    bool m_dimmed = false;
    double m_imageStart = 0;
    std::vector<ImagePtr> m_animationImages;
    double m_animationDuration = 0;
    int m_repeatCount = 0;
    bool m_animating = false;
    double m_animationStart = 0;
    std::string m_imageUrl;
    std::shared_ptr<PendingLoad> m_load;
    bool m_decodesForItsSize = true;
    bool m_handsFileBytes = false;
    // The pixels the last load decoded for (none: the whole picture).
    std::optional<Size> m_loadPixels;
    // The last load was shown from memory: it kept nothing there of its own.
    bool m_loadFromMemory = false;
    std::unique_ptr<AnimationPlayback> m_playback;
    // The playback was started by a load (a GIF over the view's budget), not set by the owner.
    bool m_playbackFromLoad = false;

    void playIfOnlyFirstFrame(const ImageDownloadResult& result, Size viewPixels);
    std::optional<Size> pixelsForLoad() const;
};

using ImageViewPtr = std::shared_ptr<ImageView>;

} // namespace kit
