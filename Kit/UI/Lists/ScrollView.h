#pragma once

#include "Kit/UI/Lists/ScrollMotion.h"
#include "Kit/UI/Lists/ScrollViewDelegate.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/ViewAnimation.h"
#include "Kit/UI/Views/WeakDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kit {

class PanGestureRecognizer;
class PinchGestureRecognizer;
class Window;

// A view whose bounds' origin is the content offset: content larger than the view is moved
// through it by dragging, with a deceleration on the clock after the finger lifts, rubber-band
// ends, paging by the view's size, animated offsets and pinch zooming of one content view.
//
// The offset may go below the top (pulled down) or past the end; contentInset adds room
// around the content. The delegate hears of every offset change and of each stage of a drag:
// will begin dragging, did end dragging (with whether a deceleration follows), will begin and
// did end decelerating.
class ScrollView : public View {
public:
    static constexpr double decelerationRateNormal = 0.998;
    static constexpr double decelerationRateFast = 0.99;
    // Below this speed (points per second) a released drag does not decelerate.
    static constexpr double minimumDecelerationSpeed = 20;
    // A paging drag released faster than this goes on to the next page; slower, it settles on
    // the nearest one.
    static constexpr double pagingFlickSpeed = 200;
    static constexpr double scrollAnimationDuration = 0.3;
    static constexpr double pagingDuration = 0.3;

    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    const char* className() const override { return "ScrollView"; }

    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate.set(std::move(delegate)); }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }

    // Content.
    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    // Sets the offset at once (inside an animation block, the screen glides to it) and stops
    // a running deceleration or scroll animation.
    void setContentOffset(Point offset);
    // Animated: glides there over `scrollAnimationDuration`, telling the delegate of every step
    // and, at the end, scrollViewDidEndScrollingAnimation.
    void setContentOffset(Point offset, bool animated);
    EdgeInsets contentInset() const { return m_contentInset; }
    // When nothing moves the content, an offset outside the new range is brought inside it.
    void setContentInset(const EdgeInsets& inset);
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // `offset` brought inside the range from the minimum to the maximum offset.
    Point clampedToOffsetRange(Point offset) const;
    // Scrolls as little as needed to show `rect` (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);

    // Behaviour.
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool on) { m_alwaysBounceVertical = on; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool on) { m_alwaysBounceHorizontal = on; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool on) { m_showsHorizontalIndicator = on; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalIndicator; }
    void setShowsVerticalScrollIndicator(bool on) { m_showsVerticalIndicator = on; }
    // A tap on the status bar scrolls to the top the one visible scroll view that has this on.
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool on) { m_scrollsToTop = on; }
    double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate) { m_decelerationRate = rate; }

    // State.
    bool isTracking() const { return m_tracking; }     // a finger is down on the content
    bool isDragging() const { return m_dragging; }     // the content follows a finger
    bool isDecelerating() const { return m_motion && m_motion->decelerating; }
    bool isScrollAnimating() const { return m_motion && !m_motion->decelerating; }
    bool isZooming() const { return m_zooming; }
    // True when the touch that is down (or last came down) stopped a moving content: a tap
    // that only stops the scrolling should not select anything.
    bool touchStoppedScrolling() const { return m_touchStoppedScrolling; }
    // Whether the indicators are showing now.
    bool indicatorsVisible() const;
    void flashScrollIndicators();

    // Zooming (needs a delegate that names the view to zoom).
    double zoomScale() const { return m_zoomScale; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return m_minimumZoomScale; }
    void setMinimumZoomScale(double scale);
    double maximumZoomScale() const { return m_maximumZoomScale; }
    void setMaximumZoomScale(double scale);
    bool bouncesZoom() const { return m_bouncesZoom; }
    void setBouncesZoom(bool on) { m_bouncesZoom = on; }
    // Zooms so that `rect` (in the zoomed view's coordinates) fills the view.
    void zoomToRect(const Rect& rect, bool animated);

    PanGestureRecognizer& panGestureRecognizer() const { return *m_pan; }
    PinchGestureRecognizer& pinchGestureRecognizer() const { return *m_pinch; }

    // The status-bar tap: scrolls the single visible scroll view of `window` that has
    // scrollsToTop on (none when several have it) to its top, animated. True when one did.
    static bool scrollToTopInWindow(Window& window);

    void setBounds(const Rect& bounds) override;
    void drawOverlay(Canvas& canvas, const Rect& rect) override;
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

    // For the kit's own recognisers; not for callers.
    bool canScrollAlong(Point screenTranslation) const;
    void touchDownForScrolling();
    void touchUpForScrolling();

protected:
    // For views that are their own delegate (the owner must be managed by a shared pointer
    // before the delegate is used).
    template <class Self>
    void useOwnDelegate(Self* self) { m_delegate.setSelf(static_cast<const View*>(this), static_cast<ScrollViewDelegate*>(self)); }
    // Subclasses learn of every offset change before the delegate does (tables tile here).
    virtual void contentOffsetDidChange() {}
    // The offset range, for subclasses that keep their own content sizes.
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

private:
    struct Motion {
        bool decelerating = true;
        double start = 0;
        ScrollMotion x, y;
        std::uint64_t timer = 0;
        std::unique_ptr<ViewAnimation::ContinuousToken> keepPainting;
    };

    void setUp();
    void handlePan();
    void handlePinch();
    void beginDrag();
    void dragTo(Point translation);
    void endDrag(Point fingerVelocity);
    Point pagingTarget(Point velocity) const;
    void startMotion(ScrollMotion x, ScrollMotion y, bool decelerating);
    void stepMotion();
    void finishMotion();
    void stopMotion();
    void setOffsetFromMotion(Point p);
    double rubberBand(double raw, double minimum, double maximum) const;
    std::shared_ptr<View> zoomView() const;
    void applyZoom(double scale, Point anchorInView, bool keepAnchor);
    void showIndicatorsFor(double seconds);

    WeakDelegate<ScrollViewDelegate> m_delegate;
    Size m_contentSize;
    EdgeInsets m_contentInset;
    bool m_scrollEnabled = true;
    bool m_pagingEnabled = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_showsHorizontalIndicator = true;
    bool m_showsVerticalIndicator = true;
    bool m_scrollsToTop = true;
    double m_decelerationRate = decelerationRateNormal;

    bool m_tracking = false;
    bool m_dragging = false;
    bool m_touchStoppedScrolling = false;
    bool m_settingFromMotion = false;
    bool m_scrollingToTop = false;
    Point m_dragStartOffset;
    Point m_dragStartPage;
    std::unique_ptr<Motion> m_motion;
    double m_indicatorsUntil = -1;

    double m_zoomScale = 1;
    double m_minimumZoomScale = 1;
    double m_maximumZoomScale = 1;
    bool m_bouncesZoom = true;
    bool m_zooming = false;
    double m_pinchStartScale = 1;

    std::shared_ptr<PanGestureRecognizer> m_pan;
    std::shared_ptr<PinchGestureRecognizer> m_pinch;
    std::shared_ptr<class GestureRecognizerDelegate> m_recognizerDelegate;
};

using ScrollViewPtr = std::shared_ptr<ScrollView>;

} // namespace kit
