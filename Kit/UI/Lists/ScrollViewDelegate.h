#pragma once

#include "Kit/Graphics/Geometry.h"

#include <memory>

namespace kit {

class ScrollView;
class View;

// What a scroll view tells its delegate, and the few questions it asks. Every operation is
// optional: the defaults do nothing or give the scroll view's own answer.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;

    // The offset changed: a drag, a deceleration, an animation or code.
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // The finger lifts with `velocity` (points per second, in content terms); the delegate may
    // move where the content comes to rest.
    virtual void scrollViewWillEndDragging(ScrollView&, Point velocity, Point& targetContentOffset) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    // An animated setContentOffset or scroll to a row finished.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    // The view that pinching scales; none turns zooming off.
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View* view) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View* view, double scale) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) {}
};

} // namespace kit
