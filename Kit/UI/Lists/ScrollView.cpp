/*
 * Scrolls content by moving the origin of the view's bounds: drags, motions and zooming all reach
 * setBounds, which tells the delegate. The pan recognizer leads through beginDrag, dragTo and
 * endDrag; endDrag plans one ScrollMotion per axis, and a timer steps both by the clock until
 * finishMotion. At most one motion runs at a time, held in m_motion, and a landing finger, a drag
 * or a new motion ends the one before. Delegate calls may change insets, offset or motion, so the
 * code after them reads that state again.
 */
#include "Kit/UI/Lists/ScrollView.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/UI/Controls/PanGestureRecognizer.h"
#include "Kit/UI/Controls/PinchGestureRecognizer.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace kit {

namespace {

constexpr double kFrameInterval = 1.0 / 60.0;
constexpr double kIndicatorLinger = 0.5;
constexpr double kSettleAfterInsetChange = 0.3;
constexpr double kIndicatorThickness = 2.5;
constexpr double kIndicatorInset = 3;
constexpr double kIndicatorMinimumLength = 36;

// The scroll view's own pan: it tells the scroll view when a finger lands (to stop a moving
// content) and lifts, and refuses directions the scroll view cannot move in, so that an
// enclosing scroll view can have them.
class ScrollPan : public PanGestureRecognizer {
public:
    explicit ScrollPan(ScrollView* owner)
        : m_owner(owner)
    {
    }
    const char* className() const override { return "ScrollViewPanGestureRecognizer"; }

    void touchesBegan(const TouchSet& touches, const Event& event) override
    {
        // Further fingers landing while one is down are not reported again. The owner is told
        // before the recognizer sees the touch, so moving content has stopped before a pan can
        // begin.
        if (!m_down) {
            m_down = true;
            m_owner->touchDownForScrolling();
        }
        PanGestureRecognizer::touchesBegan(touches, event);
    }

protected:
    bool shouldBeginWithTranslation(Point t) override { return m_owner->canScrollAlong(t); }
    void reset() override
    {
        PanGestureRecognizer::reset();
        // A lift is reported only after a landing was, which keeps the two calls in pairs.
        if (m_down) {
            m_down = false;
            m_owner->touchUpForScrolling();
        }
    }

private:
    ScrollView* m_owner;
    bool m_down = false;
};

// The scroll view's pan and pinch work together.
class ScrollRecognizerDelegate : public GestureRecognizerDelegate {
public:
    explicit ScrollRecognizerDelegate(const View* owner)
        : m_owner(owner)
    {
    }
    bool shouldRecognizeSimultaneously(GestureRecognizer& a, GestureRecognizer& b) override
    {
        // Both recognizers must sit on this scroll view; a pan belonging to an enclosing scroll
        // view gets false here.
        return a.view() == m_owner && b.view() == m_owner;
    }

private:
    const View* m_owner;
};

double pixelScale() { return Screen::main().scale(); }

} // namespace

ScrollView::ScrollView()
{
    setUp();
}

ScrollView::ScrollView(const Rect& frame)
    : View(frame)
{
    setUp();
}

ScrollView::~ScrollView()
{
    // The run loop holds the timer, so it has to be cancelled here or it would outlast the view.
    if (m_motion && m_motion->timer)
        RunLoop::main().cancelTimer(m_motion->timer);
}

void ScrollView::setUp()
{
    // This runs inside the constructors, before a shared_ptr owns the view, so nothing here may
    // rely on weak_from_this().
    setClipsToBounds(true);
    m_pan = std::make_shared<ScrollPan>(this);
    m_pan->addTarget(this, [this](GestureRecognizer&) { handlePan(); });
    m_pinch = std::make_shared<PinchGestureRecognizer>();
    m_pinch->addTarget(this, [this](GestureRecognizer&) { handlePinch(); });
    m_recognizerDelegate = std::make_shared<ScrollRecognizerDelegate>(this);
    m_pan->setDelegate(m_recognizerDelegate);
    m_pinch->setDelegate(m_recognizerDelegate);
    addGestureRecognizer(m_pan);
    addGestureRecognizer(m_pinch);
}

// MARK: Content and offset

void ScrollView::setContentSize(Size size)
{
    if (size == m_contentSize)
        return;
    // The offset is left alone even when the content shrinks; setContentInset, in contrast, pulls
    // it back into range.
    m_contentSize = size;
    setNeedsDisplay();
}

Point ScrollView::minimumContentOffset() const { return {-m_contentInset.left, -m_contentInset.top}; }

Point ScrollView::maximumContentOffset() const
{
    Rect b = bounds();
    Point lo = minimumContentOffset();
    // Content 1000 tall with a bottom inset of 20 in a view 400 tall can scroll to 620. Content
    // smaller than the view gives the minimum itself, so the range never turns inside out, which
    // std::clamp requires.
    return {std::max(lo.x, m_contentSize.width + m_contentInset.right - b.width()),
        std::max(lo.y, m_contentSize.height + m_contentInset.bottom - b.height())};
}

Point ScrollView::clampedToOffsetRange(Point p) const
{
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

bool ScrollView::canScrollHorizontally() const
{
    Rect b = bounds();
    // Content that exactly fits does not scroll unless it always bounces, and disabling scrolling
    // overrides both.
    return m_scrollEnabled
        && (m_alwaysBounceHorizontal || m_contentSize.width + m_contentInset.left + m_contentInset.right > b.width());
}

bool ScrollView::canScrollVertically() const
{
    Rect b = bounds();
    return m_scrollEnabled
        && (m_alwaysBounceVertical || m_contentSize.height + m_contentInset.top + m_contentInset.bottom > b.height());
}

void ScrollView::setBounds(const Rect& newBounds)
{
    Point oldOrigin = bounds().origin;
    View::setBounds(newBounds);
    // A change of size alone ends here, without a scroll callback. The delegate comes last, so it
    // finds the new offset already in place.
    if (bounds().origin == oldOrigin)
        return;
    setNeedsLayout();
    contentOffsetDidChange();
    if (auto d = delegate())
        d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset)
{
    // The flag is set while a motion's own step is being applied. A scroll handler that sets the
    // offset at that moment does not cancel the motion, and the next frame places the content by
    // the clock again.
    if (!m_settingFromMotion)
        stopMotion();
    Rect b = bounds();
    setBounds({offset, b.size});
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    stopMotion();
    // Already being there starts no motion, so no end-of-animation callback follows.
    if (!animated || offset == contentOffset()) {
        setContentOffset(offset);
        return;
    }
    Point from = contentOffset();
    startMotion(ScrollMotion::settle(from.x, offset.x, scrollAnimationDuration),
        ScrollMotion::settle(from.y, offset.y, scrollAnimationDuration), false);
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    if (inset == m_contentInset)
        return;
    m_contentInset = inset;
    // A drag or motion is moving the content, so the offset is not touched now; finishMotion
    // checks the range again when a motion ends.
    if (m_dragging || m_motion)
        return;
    // Nothing moves the content: bring the offset back into the new range.
    Point p = contentOffset(), clamped = clampedToOffsetRange(p);
    if (clamped != p)
        setContentOffset(clamped);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    Rect b = bounds();
    Point p = b.origin;
    if (rect.maxX() > b.maxX())
        p.x = rect.maxX() - b.width();
    if (rect.minX() < p.x)
        p.x = rect.minX();
    // The far edge is tried first and the near edge second, against the adjusted p, so a rect
    // taller than the view shows its start. With a view 400 tall at 0, a rect from 500 to 1000
    // first gives 600, then 500.
    if (rect.maxY() > b.maxY())
        p.y = rect.maxY() - b.height();
    if (rect.minY() < p.y)
        p.y = rect.minY();
    setContentOffset(clampedToOffsetRange(p), animated);
}

void ScrollView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    m_pan->setEnabled(enabled);
}

// MARK: Dragging

bool ScrollView::canScrollAlong(Point screenTranslation) const
{
    AffineTransform t = transformToScreen();
    // A translation is a direction and not a place, so the shift is dropped before inverting; what
    // remains turns screen movement into this view's own axes when it is rotated or scaled.
    t.tx = t.ty = 0;
    Point d = t.inverted().apply(screenTranslation);
    bool h = canScrollHorizontally(), v = canScrollVertically();
    if (h && v)
        return true;
    // With one free axis the movement must lean clearly along it; an exact diagonal is refused.
    if (h)
        return std::fabs(d.x) > std::fabs(d.y);
    if (v)
        return std::fabs(d.y) > std::fabs(d.x);
    return false;
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    if (&recognizer == m_pinch.get())
        return m_maximumZoomScale > m_minimumZoomScale && zoomView() != nullptr;
    if (&recognizer == m_pan.get())
        return m_scrollEnabled;
    return View::gestureRecognizerShouldBegin(recognizer);
}

void ScrollView::touchDownForScrolling()
{
    m_tracking = true;
    // Has to be read before stopMotion clears m_motion, or the touch would never count as having
    // stopped anything.
    m_touchStoppedScrolling = m_motion != nullptr;
    // A finger on moving content holds it where the last frame put it.
    stopMotion();
}

void ScrollView::touchUpForScrolling() { m_tracking = false; }

void ScrollView::handlePan()
{
    switch (m_pan->state()) {
    case GestureState::Began:
        beginDrag();
        dragTo(m_pan->translationInView(this));
        break;
    case GestureState::Changed:
        dragTo(m_pan->translationInView(this));
        break;
    case GestureState::Ended:
        endDrag(m_pan->velocityInView(this));
        break;
    case GestureState::Cancelled:
        // Zero velocity means no fling, yet content pulled past an end still springs back and a
        // paged view still settles on a page.
        endDrag({});
        break;
    default:
        break;
    }
}

void ScrollView::beginDrag()
{
    stopMotion();
    // Keeps the view alive to the end of the call if the delegate releases it.
    std::shared_ptr<View> keep = weak_from_this().lock();
    m_dragging = true;
    m_dragStartOffset = contentOffset();
    Rect b = bounds();
    // Paging measures its one-page limit from here: an offset of 650 in a view 320 wide is page 2.
    // A view with no extent counts as page 0.
    m_dragStartPage = {b.width() > 0 ? std::round(m_dragStartOffset.x / b.width()) : 0,
        b.height() > 0 ? std::round(m_dragStartOffset.y / b.height()) : 0};
    showIndicatorsFor(0);
    if (auto d = delegate())
        d->scrollViewWillBeginDragging(*this);
}

// raw is where the content would be if it followed the finger exactly. With a range of 0 to 600, a
// bouncing view turns -40 into -20 and 700 into 650.
double ScrollView::rubberBand(double raw, double lo, double hi) const
{
    // Past an end the content follows the finger at half speed, or not at all without bouncing.
    if (raw < lo)
        return m_bounces ? lo - (lo - raw) / 2 : lo;
    if (raw > hi)
        return m_bounces ? hi + (raw - hi) / 2 : hi;
    return raw;
}

void ScrollView::dragTo(Point t)
{
    if (!m_dragging)
        return;
    // Each call starts from the offset at the drag's start and the whole translation, not from the
    // last position, so the halving past an end does not pile up from move to move. The offset
    // runs against the finger, hence the minus signs below.
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    Point p = contentOffset();
    if (canScrollHorizontally())
        p.x = rubberBand(m_dragStartOffset.x - t.x, lo.x, hi.x);
    if (canScrollVertically())
        p.y = rubberBand(m_dragStartOffset.y - t.y, lo.y, hi.y);
    setBounds({p, bounds().size});
    showIndicatorsFor(0);
}

Point ScrollView::pagingTarget(Point v) const
{
    Rect b = bounds();
    Point p = contentOffset(), hi = maximumContentOffset(), lo = minimumContentOffset();
    auto axis = [](double pos, double vel, double page, double startPage, double lo, double hi) {
        if (page <= 0)
            return pos;
        double base = pos / page;
        // In pages of 320, an offset of 400 is 1.25: a fast forward flick picks page 2, a fast
        // backward one page 1, and a slow release rounds to page 1.
        double k = vel > pagingFlickSpeed ? std::floor(base) + 1
            : vel < -pagingFlickSpeed     ? std::ceil(base) - 1
                                          : std::round(base);
        // A flick moves at most one page from where the drag began.
        k = std::clamp(k, startPage - 1, startPage + 1);
        // A last page narrower than the view still counts: it ends at the content's end.
        double lastPage = std::ceil((hi - 1e-9) / page);
        // With pages of 320 and an end at 700, the last page is 3, and its 960 is cut to 700
        // below. The 1e-9 keeps an end a hair above 640 from counting as another page.
        k = std::clamp(k, 0.0, std::max(0.0, lastPage));
        return std::clamp(k * page, lo, std::max(lo, hi));
    };
    Point target = p;
    if (canScrollHorizontally())
        target.x = axis(p.x, v.x, b.width(), m_dragStartPage.x, lo.x, hi.x);
    if (canScrollVertically())
        target.y = axis(p.y, v.y, b.height(), m_dragStartPage.y, lo.y, hi.y);
    return target;
}

void ScrollView::endDrag(Point fingerVelocity)
{
    if (!m_dragging)
        return;
    std::shared_ptr<View> keep = weak_from_this().lock();
    // The content's velocity is opposite to the finger's, and an axis that cannot scroll gets
    // none.
    Point v {canScrollHorizontally() ? -fingerVelocity.x : 0, canScrollVertically() ? -fingerVelocity.y : 0};
    Point p = contentOffset();
    bool outOfRange = clampedToOffsetRange(p) != p;

    Point target;
    bool willDecelerate;
    if (m_pagingEnabled) {
        target = pagingTarget(v);
        willDecelerate = target != p;
    } else {
        // Where the content would come to rest if left alone, cut to the range. It is worked out
        // before anything moves so that the delegate can be offered it.
        target = clampedToOffsetRange({p.x + ScrollMotion::restingDistance(v.x, m_decelerationRate),
            p.y + ScrollMotion::restingDistance(v.y, m_decelerationRate)});
        // Content past an end has to move even without speed, or it would stay there.
        willDecelerate = outOfRange || std::fabs(v.x) > minimumDecelerationSpeed || std::fabs(v.y) > minimumDecelerationSpeed;
    }
    // Compared after the call to notice a target the delegate replaced.
    Point proposed = target;
    if (auto d = delegate())
        d->scrollViewWillEndDragging(*this, v, target);
    bool targetMoved = target != proposed;
    if (targetMoved)
        willDecelerate = target != p;

    // Cleared before the delegate hears of it, so an inset it sets in the callback moves the
    // offset at once; setContentInset leaves the offset alone during a drag.
    m_dragging = false;
    if (auto d = delegate())
        d->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate) {
        showIndicatorsFor(kIndicatorLinger);
        return;
    }
    if (auto d = delegate())
        d->scrollViewWillBeginDecelerating(*this);
    if (m_dragging || m_motion)
        return; // the delegate started something else
    // The delegate may have changed the insets or the offset: plan from what holds now.
    p = contentOffset();
    // The page is chosen again from the present offset, but a target the delegate picked stands.
    if (m_pagingEnabled && !targetMoved)
        target = pagingTarget(v);
    if (m_pagingEnabled || targetMoved) {
        // Both glides take the same fixed time whatever the speed, and count as decelerating, so
        // finishMotion reports them that way.
        startMotion(ScrollMotion::settle(p.x, target.x, pagingDuration), ScrollMotion::settle(p.y, target.y, pagingDuration), true);
        return;
    }
    double scale = pixelScale();
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    startMotion(ScrollMotion::decelerate(p.x, v.x, lo.x, hi.x, m_decelerationRate, m_bounces, scale),
        ScrollMotion::decelerate(p.y, v.y, lo.y, hi.y, m_decelerationRate, m_bounces, scale), true);
}

// MARK: Motion on the clock

void ScrollView::startMotion(ScrollMotion x, ScrollMotion y, bool decelerating)
{
    // Cancels the old timer before m_motion is replaced; otherwise two timers would step the same
    // motion.
    stopMotion();
    m_motion = std::make_unique<Motion>();
    m_motion->decelerating = decelerating;
    m_motion->start = Clock::now();
    m_motion->x = x;
    m_motion->y = y;
    m_motion->keepPainting = std::make_unique<ViewAnimation::ContinuousToken>();
    // A strong reference in the timer would keep the view alive while it moves. The view must be
    // owned by a shared_ptr, since an empty weak reference never steps the motion.
    std::weak_ptr<View> weak = weak_from_this();
    m_motion->timer = RunLoop::main().addTimer(kFrameInterval, kFrameInterval, [weak, this] {
        if (auto self = weak.lock())
            stepMotion();
    });
    showIndicatorsFor(0);
}

void ScrollView::setOffsetFromMotion(Point p)
{
    m_settingFromMotion = true;
    setBounds({p, bounds().size});
    m_settingFromMotion = false;
}

void ScrollView::stepMotion()
{
    if (!m_motion)
        return;
    std::shared_ptr<View> keep = weak_from_this().lock();
    double t = Clock::now() - m_motion->start;
    // The motion lasts as long as its slower axis. If x takes 0.3 seconds and y 0.8, positionAt
    // holds x at its final place for the last 0.5.
    if (t >= std::max(m_motion->x.duration(), m_motion->y.duration())) {
        finishMotion();
        return;
    }
    // A scroll handler may stop or replace the motion, which frees this object, so the pointer is
    // compared afterwards and not followed.
    Motion* current = m_motion.get();
    setOffsetFromMotion({m_motion->x.positionAt(t), m_motion->y.positionAt(t)});
    if (m_motion.get() == current)
        showIndicatorsFor(0);
}

void ScrollView::finishMotion()
{
    if (!m_motion)
        return;
    // Taken out of m_motion first, so that a motion found there after the last offset is reported
    // must be one a handler started.
    std::unique_ptr<Motion> done = std::move(m_motion);
    RunLoop::main().cancelTimer(done->timer);
    setOffsetFromMotion({done->x.finalPosition(), done->y.finalPosition()});
    showIndicatorsFor(kIndicatorLinger);
    if (m_motion)
        return; // a scroll handler started another motion
    // The motion was planned for the insets of its start; when they shrank meanwhile (a list's
    // refresh that ended while the list sprang back), it ended outside what they allow now and
    // nothing would bring it back: settle into range, and end the scrolling after that.
    Point rest = contentOffset(), allowed = clampedToOffsetRange(rest);
    if (allowed != rest) {
        // The kind of motion is passed on so that the right end callback comes after the settling.
        // m_scrollingToTop survives too, as stopMotion returns early when there is no motion.
        startMotion(ScrollMotion::settle(rest.x, allowed.x, kSettleAfterInsetChange), ScrollMotion::settle(rest.y, allowed.y, kSettleAfterInsetChange),
            done->decelerating);
        return;
    }
    // Cleared before the callbacks, so a handler that starts another scroll does not inherit it.
    bool toTop = std::exchange(m_scrollingToTop, false);
    if (auto d = delegate()) {
        if (done->decelerating)
            d->scrollViewDidEndDecelerating(*this);
        else
            d->scrollViewDidEndScrollingAnimation(*this);
        if (toTop)
            d->scrollViewDidScrollToTop(*this);
    }
}

// Leaves the content where the last frame put it and sends no end callback, neither for
// decelerating nor for reaching the top.
void ScrollView::stopMotion()
{
    if (!m_motion)
        return;
    RunLoop::main().cancelTimer(m_motion->timer);
    m_motion.reset();
    m_scrollingToTop = false;
    showIndicatorsFor(kIndicatorLinger);
}

// MARK: Indicators

void ScrollView::showIndicatorsFor(double seconds)
{
    double until = Clock::now() + seconds;
    bool wasVisible = indicatorsVisible();
    // The time only moves later, so a short request cannot cut a longer one.
    if (until > m_indicatorsUntil || seconds == 0)
        m_indicatorsUntil = std::max(m_indicatorsUntil, until);
    // The extra millisecond puts the paint after the deadline, when indicatorsVisible() no longer
    // counts it.
    if (seconds > 0) {
        // Paint once more when they go.
        dispatchAfter(seconds + 0.001, bindWeak(weakFrom(this), &ScrollView::setNeedsDisplay));
    }
    if (!wasVisible)
        setNeedsDisplay();
}

bool ScrollView::indicatorsVisible() const
{
    return m_dragging || m_motion || m_zooming || Clock::now() < m_indicatorsUntil;
}

void ScrollView::flashScrollIndicators() { showIndicatorsFor(kIndicatorLinger * 2); }

namespace {

// An indicator's place along one axis: where it starts in the bounds and how long it is.
struct IndicatorSpan {
    double start, length;
};

// `origin` and `visible` are the bounds' origin and extent along the axis, `content` the
// content's extent with both insets and `insetBefore` the inset at the axis' start.
IndicatorSpan indicatorSpan(double origin, double visible, double content, double insetBefore)
{
    // For 400 visible of 1600, the track is 394 and the indicator 98.5 long. At an origin of 600
    // without insets, progress is 600 / 1200 = 0.5.
    double track = std::max(0.0, visible - 2 * kIndicatorInset);
    // Never longer than its track: in a view shorter than the minimum length the indicator
    // would otherwise stick out of the view at one end or the other.
    double length = std::min(track, std::max(kIndicatorMinimumLength, track * visible / content));
    double range = content - visible;
    double progress = range > 0 ? (origin + insetBefore) / range : 0;
    // Past an end the indicator shrinks instead of leaving the track.
    double over = progress < 0 ? -progress * range : progress > 1 ? (progress - 1) * range : 0;
    // Pulled 50 past an end, a length of 98.5 becomes 48.5. It stops shrinking at 5, or at the
    // track's length if that is less.
    length = std::min(track, std::max(kIndicatorThickness * 2, length - over));
    // The origin is added because the bounds move with the scrolling; without it the indicator
    // would slide away with the content.
    return {origin + kIndicatorInset + std::clamp(progress, 0.0, 1.0) * (track - length), length};
}

} // namespace

void ScrollView::drawOverlay(Canvas& canvas, const Rect& rect)
{
    if (!indicatorsVisible())
        return;
    // The tracks are measured from rect, so it has to be the view's whole bounds and not a part to
    // repaint.
    Rect b = rect;
    const Color color = Color::black().withAlpha(0.35);
    double contentH = m_contentSize.height + m_contentInset.top + m_contentInset.bottom;
    double contentW = m_contentSize.width + m_contentInset.left + m_contentInset.right;
    // Content larger than the view also keeps the division by its extent in indicatorSpan above
    // zero.
    if (m_showsVerticalIndicator && contentH > b.height() && b.height() > 2 * kIndicatorInset) {
        IndicatorSpan s = indicatorSpan(b.y(), b.height(), contentH, m_contentInset.top);
        canvas.fillRoundedRect({b.maxX() - kIndicatorInset - kIndicatorThickness, s.start, kIndicatorThickness, s.length},
            kIndicatorThickness / 2, color);
    }
    if (m_showsHorizontalIndicator && contentW > b.width() && b.width() > 2 * kIndicatorInset) {
        IndicatorSpan s = indicatorSpan(b.x(), b.width(), contentW, m_contentInset.left);
        canvas.fillRoundedRect({s.start, b.maxY() - kIndicatorInset - kIndicatorThickness, s.length, kIndicatorThickness},
            kIndicatorThickness / 2, color);
    }
}

// MARK: Zooming

std::shared_ptr<View> ScrollView::zoomView() const
{
    auto d = delegate();
    if (!d)
        return nullptr;
    auto v = d->viewForZoomingInScrollView(const_cast<ScrollView&>(*this));
    // The view must be a direct subview, because its frame is read as a place in this view's
    // content. Otherwise it counts as nothing to zoom.
    return v && v->superview() == this ? v : nullptr;
}

void ScrollView::setMinimumZoomScale(double scale)
{
    if (scale > 0 && std::isfinite(scale))
        m_minimumZoomScale = scale;
}

void ScrollView::setMaximumZoomScale(double scale)
{
    // Infinity is accepted as a maximum, unlike for the minimum; applyZoom still refuses an
    // infinite scale.
    if (scale > 0 && !std::isnan(scale))
        m_maximumZoomScale = scale;
}

void ScrollView::applyZoom(double scale, Point anchor, bool keepAnchor)
{
    auto view = zoomView();
    if (!view || !(scale > 0) || !std::isfinite(scale))
        return;
    std::shared_ptr<View> keep = weak_from_this().lock();
    double oldScale = m_zoomScale > 0 ? m_zoomScale : 1;
    Rect before = view->frame();
    Point visible {anchor.x - contentOffset().x, anchor.y - contentOffset().y};
    // The content point under the anchor, as measured at scale 1. Going from scale 1 to 2 with the
    // frame at 0, the offset at 100 and the anchor at 150, it is 150 and sits 50 into the view, so
    // the new offset is 150 * 2 - 50 = 250.
    Point unscaled {(anchor.x - before.x()) / oldScale, (anchor.y - before.y()) / oldScale};

    m_zoomScale = scale;
    view->setTransform(AffineTransform::scale(scale, scale));
    // Puts back the origin from before the transform, so the content's corner does not wander as
    // the scale changes.
    view->setOrigin(before.origin);
    Rect after = view->frame();
    // Must precede the clamping below, which depends on the content size; with the old size,
    // zooming in could cut the offset short.
    m_contentSize = after.size;

    if (keepAnchor) {
        Point p {after.x() + unscaled.x * scale - visible.x, after.y() + unscaled.y * scale - visible.y};
        setBounds({clampedToOffsetRange(p), bounds().size});
    }
    if (auto d = delegate())
        d->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool animated)
{
    // A maximum set below the minimum gives way to the minimum, which keeps the clamp's bounds in
    // order.
    scale = std::clamp(scale, m_minimumZoomScale, std::max(m_minimumZoomScale, m_maximumZoomScale));
    if (!zoomView()) {
        // Without a view to zoom the scale is just remembered, and the delegate is not told.
        m_zoomScale = scale;
        return;
    }
    Rect b = bounds();
    Point centre {b.midX(), b.midY()};
    if (animated)
        View::animate(scrollAnimationDuration, [&] { applyZoom(scale, centre, true); });
    else
        applyZoom(scale, centre, true);
}

void ScrollView::zoomToRect(const Rect& rect, bool animated)
{
    auto view = zoomView();
    if (!view || rect.isEmpty())
        return;
    Rect b = bounds();
    // The smaller ratio lets the whole rect fit: 100 by 200 in a view 300 by 400 gives min(3, 2) =
    // 2. The rect is in the zoomed view's unscaled coordinates.
    double scale = std::min(b.width() / rect.width(), b.height() / rect.height());
    scale = std::clamp(scale, m_minimumZoomScale, std::max(m_minimumZoomScale, m_maximumZoomScale));
    auto change = [&] {
        // The anchor is not kept, since the offset is set just below to centre the rect.
        applyZoom(scale, b.origin, false);
        Rect f = view->frame();
        Point p {f.x() + rect.midX() * scale - b.width() / 2, f.y() + rect.midY() * scale - b.height() / 2};
        setBounds({clampedToOffsetRange(p), b.size});
    };
    // setBounds does not end a motion, and a running one would move the offset away again on its
    // next frame.
    stopMotion();
    if (animated)
        View::animate(scrollAnimationDuration, change);
    else
        change();
}

void ScrollView::handlePinch()
{
    auto view = zoomView();
    switch (m_pinch->state()) {
    case GestureState::Began:
        if (!view)
            return;
        stopMotion();
        m_zooming = true;
        // The pinch's scale is relative to its start, so it multiplies this and not the current
        // scale.
        m_pinchStartScale = m_zoomScale;
        if (auto d = delegate())
            d->scrollViewWillBeginZooming(*this, view.get());
        [[fallthrough]];
    case GestureState::Changed: {
        if (!view || !m_zooming)
            return;
        double lo = m_minimumZoomScale, hi = std::max(lo, m_maximumZoomScale);
        double s = m_pinchStartScale * m_pinch->scale();
        // Past a limit the pinch meets resistance: with a maximum of 2, a wanted 4 gives 2 *
        // 2^0.3, about 2.46. With a minimum of 1, a wanted 0.5 gives about 0.81.
        if (!m_bouncesZoom)
            s = std::clamp(s, lo, hi);
        else if (s > hi)
            s = hi * std::pow(s / hi, 0.3);
        else if (s < lo)
            s = lo * std::pow(s / lo, 0.3);
        applyZoom(s, m_pinch->locationInView(this), true);
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        if (!m_zooming)
            return;
        m_zooming = false;
        double lo = m_minimumZoomScale, hi = std::max(lo, m_maximumZoomScale);
        // Brings a stretched scale back to the nearest limit; one already within the limits needs
        // no animation.
        double target = std::clamp(m_zoomScale, lo, hi);
        if (view && target != m_zoomScale) {
            Point anchor = m_pinch->locationInView(this);
            View::animate(0.2, [&] { applyZoom(target, anchor, true); });
        }
        showIndicatorsFor(kIndicatorLinger);
        if (auto d = delegate())
            d->scrollViewDidEndZooming(*this, view.get(), m_zoomScale);
        break;
    }
    default:
        break;
    }
}

// MARK: Scrolls to top

bool ScrollView::scrollToTopInWindow(Window& window)
{
    std::vector<ScrollView*> found;
    std::function<void(View&)> walk = [&](View& v) {
        // A hidden or nearly transparent view is skipped along with everything inside it.
        if (v.isHidden() || v.alpha() < 0.01)
            return;
        if (auto* s = dynamic_cast<ScrollView*>(&v); s && s->scrollsToTop())
            found.push_back(s);
        for (auto& sub : v.subviews())
            walk(*sub);
    };
    walk(window);
    // With several candidates there is no telling which one is meant, so none of them moves.
    if (found.size() != 1)
        return false;
    ScrollView* s = found.front();
    auto keep = s->weak_from_this().lock();
    auto d = s->delegate();
    if (d && !d->scrollViewShouldScrollToTop(*s))
        return false;
    Point top {s->contentOffset().x, s->minimumContentOffset().y};
    // No motion would start from here, so finishMotion could not report the arrival; it is told at
    // once.
    if (top == s->contentOffset()) {
        if (d)
            d->scrollViewDidScrollToTop(*s);
        return true;
    }
    s->setContentOffset(top, true);
    // Set after the call, because starting the motion goes through stopMotion, which clears the
    // flag.
    s->m_scrollingToTop = s->m_motion != nullptr;
    return true;
}

} // namespace kit
