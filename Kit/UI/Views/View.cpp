/*
 * Keeps a tree of rectangles, stored as bounds, centre and transform, and derives frames,
 * coordinate conversion, layout, hit testing and the responder chain from them. Geometry and
 * appearance setters end in viewChanged, which gives the view a new display version and tells the
 * renderer; some first record the old and new values for animation. A superview shares ownership
 * of its subviews, while m_superview and m_window are raw back pointers that insertion, removal
 * and destruction must keep in step. Layout is lazy: setNeedsLayout marks the path up to the root,
 * and layoutIfNeeded later follows the marks down.
 */
#include "Kit/UI/Views/View.h"

#include "Kit/Core/Check.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Controls/GestureRecognizer.h"
#include "Kit/UI/Views/LayerAnimation.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/ViewAnimation.h"
#include "Kit/UI/Views/Window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace kit {

namespace {

// Frames of turned views come out of trigonometry; values within a hair of a whole number are
// taken as that number so that a quarter turn gives exact frames.
double snap(double v)
{
    // 99.9999999999 becomes 100, while 0.5 stays as it is.
    double r = std::round(v);
    return std::fabs(v - r) < 1e-9 ? r : v;
}

// The cosine of a quarter turn comes out near 6e-17 rather than 0; this makes it a true zero
// before setFrame solves with it.
double snapZero(double v) { return std::fabs(v) < 1e-12 ? 0 : v; }

} // namespace

View::View() = default;

View::View(const Rect& frame)
{
    // The frame itself is not stored: {10, 20, 100, 40} becomes bounds of 100 x 40 and a centre of
    // (60, 40). The fields are set directly, so nothing is recorded for animation and no hook
    // runs.
    m_bounds = {0, 0, frame.width(), frame.height()};
    m_center = {frame.midX(), frame.midY()};
}

View::~View()
{
    // Subviews can outlive this view when someone else holds them, so their back pointers are
    // cleared, and the window pointer is cleared through their whole subtree.
    for (auto& sub : m_subviews) {
        sub->m_superview = nullptr;
        if (sub->m_window)
            sub->propagateWindow(sub->m_window, nullptr);
    }
    for (auto& entry : m_layerAnimations)
        if (entry.second.timer)
            RunLoop::main().cancelTimer(entry.second.timer);
}

// MARK: Geometry

Rect View::frame() const
{
    const double w = m_bounds.width(), h = m_bounds.height();
    if (m_transform.isIdentity())
        return {m_center.x - w / 2, m_center.y - h / 2, w, h};
    // The rectangle is laid around zero so that the transform turns and scales it about the view's
    // centre. The result is the bounding box, and the origin of the bounds plays no part in it.
    Rect r = m_transform.apply(Rect {-w / 2, -h / 2, w, h});
    return {snap(r.x() + m_center.x), snap(r.y() + m_center.y), snap(r.width()), snap(r.height())};
}

void View::setFrame(const Rect& f)
{
    Size size = f.size;
    Point center {f.midX(), f.midY()};
    if (!m_transform.isIdentity()) {
        // The frame is the bounding box of the turned bounds: solve for the bounds' size, so a
        // quarter turn swaps width and height. A frame that fixes no single size (a turn of
        // 45°) keeps the current one.
        double a = snapZero(std::fabs(m_transform.a)), b = snapZero(std::fabs(m_transform.b));
        double c = snapZero(std::fabs(m_transform.c)), d = snapZero(std::fabs(m_transform.d));
        // The box is a*w + c*h wide and b*w + d*h high, and these are solved for w and h. For a
        // quarter turn a = d = 0 and b = c = 1, so det is -1 and a frame of 100 x 40 gives bounds
        // of 40 x 100.
        double det = a * d - c * b;
        if (std::fabs(det) > 1e-9) {
            size.width = snap((f.width() * d - c * f.height()) / det);
            size.height = snap((a * f.height() - b * f.width()) / det);
        } else {
            size = m_bounds.size;
        }
        // frame() adds the transform's translation to the centre, so it is taken off here for the
        // frame to land where it was asked.
        center.x -= m_transform.tx;
        center.y -= m_transform.ty;
    }
    setCenter(center);
    // The bounds origin is kept, so moving a scrolled view does not scroll it back.
    setBounds({m_bounds.origin, size});
}

void View::setBounds(const Rect& bounds)
{
    if (bounds == m_bounds)
        return;
    Size oldSize = m_bounds.size;
    recordAnimatableChange("bounds", rectValue(m_bounds), rectValue(bounds));
    m_bounds = bounds;
    // A change of origin alone, as in scrolling, needs no layout. The size handling runs after
    // m_bounds is assigned because autoresizeSubviews reads the new size from there.
    if (oldSize != bounds.size)
        boundsSizeChanged(oldSize);
    viewChanged();
}

void View::setCenter(Point center)
{
    if (center == m_center)
        return;
    recordAnimatableChange("center", {m_center.x, m_center.y}, {center.x, center.y});
    m_center = center;
    viewChanged();
}

void View::setTransform(const AffineTransform& transform)
{
    if (transform == m_transform)
        return;
    recordAnimatableChange("transform", TransformComponents::of(m_transform).toValue(), TransformComponents::of(transform).toValue());
    m_transform = transform;
    viewChanged();
}

// This and the edge and size setters below read the frame, replace one part and go through
// setFrame, so on a turned view they act on its bounding box.
void View::setOrigin(Point p)
{
    Rect f = frame();
    setFrame({p, f.size});
}

void View::setSize(Size s)
{
    Rect f = frame();
    setFrame({f.origin, s});
}

void View::setLeft(double v)
{
    Rect f = frame();
    setFrame({v, f.y(), f.width(), f.height()});
}

void View::setTop(double v)
{
    Rect f = frame();
    setFrame({f.x(), v, f.width(), f.height()});
}

// The left edge stays, so the centre moves: at x = 10, going from width 100 to 200 takes the
// centre from 60 to 110.
void View::setWidth(double v)
{
    Rect f = frame();
    setFrame({f.x(), f.y(), v, f.height()});
}

void View::setHeight(double v)
{
    Rect f = frame();
    setFrame({f.x(), f.y(), f.width(), v});
}

// Moves the view without resizing it: with a width of 100, a right edge of 300 puts the left edge
// at 200.
void View::setRight(double v)
{
    Rect f = frame();
    setFrame({v - f.width(), f.y(), f.width(), f.height()});
}

void View::setBottom(double v)
{
    Rect f = frame();
    setFrame({f.x(), v - f.height(), f.width(), f.height()});
}

// The centre setters leave the bounds alone, so they cause no layout.
void View::setCenterX(double v) { setCenter({v, m_center.y}); }
void View::setCenterY(double v) { setCenter({m_center.x, v}); }
void View::moveBy(Point d) { setCenter({m_center.x + d.x, m_center.y + d.y}); }

void View::scaleBy(double factor)
{
    Rect f = frame();
    setFrame({f.x(), f.y(), f.width() * factor, f.height() * factor});
}

// Shrinks in proportion and does not enlarge. For 200 x 100 into 100 x 80, the height step gives
// 160 x 80 and the width step then gives 100 x 50. The second step can only make the height
// smaller, so the first limit still holds.
void View::fitInSize(Size target)
{
    Rect f = frame();
    double w = f.width(), h = f.height();
    if (h != 0 && h > target.height) {
        double k = target.height / h;
        w *= k;
        h *= k;
    }
    if (w != 0 && w >= target.width) {
        double k = target.width / w;
        w *= k;
        h *= k;
    }
    setFrame({f.x(), f.y(), w, h});
}

// The search starts at the next responder, which is this view's own controller if it has one, so
// the nearest controller up the chain wins.
std::shared_ptr<ViewController> View::viewController() const
{
    for (Responder* r = nextResponder(); r; r = r->nextResponder())
        if (auto vc = r->asViewController())
            return vc;
    return nullptr;
}

// MARK: Appearance

void View::setBackgroundColor(const Color& color)
{
    if (color == m_backgroundColor)
        return;
    recordAnimatableChange("backgroundColor", colorValue(m_backgroundColor), colorValue(color));
    m_backgroundColor = color;
    viewChanged();
}

void View::setAlpha(double alpha)
{
    // Clamped before the comparison, so setting 1.5 on an opaque view counts as no change.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha)
        return;
    recordAnimatableChange("alpha", {m_alpha}, {alpha});
    m_alpha = alpha;
    viewChanged();
}

void View::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    if (hidden) {
        // A hidden view keeps no keyboard focus.
        if (auto* fr = dynamic_cast<View*>(Responder::firstResponder()); fr && fr->isDescendantOf(this))
            fr->resignFirstResponder();
    }
    viewChanged();
}

// From here on the appearance setters record nothing for animation and mark the view changed even
// when the value is the same.
void View::setClipsToBounds(bool clips)
{
    m_clipsToBounds = clips;
    viewChanged();
}

void View::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(0.0, radius);
    viewChanged();
}

void View::setBorderWidth(double width)
{
    m_borderWidth = std::max(0.0, width);
    viewChanged();
}

void View::setBorderColor(const Color& color)
{
    m_borderColor = color;
    viewChanged();
}

void View::setShadow(const Color& color, double opacity, Size offset, double radius)
{
    m_shadowColor = color;
    m_shadowOpacity = std::clamp(opacity, 0.0, 1.0);
    m_shadowOffset = offset;
    m_shadowRadius = std::max(0.0, radius);
    viewChanged();
}

void View::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    viewChanged();
}

namespace {
// Display versions are unique over all views, so a view made where a gone one lived never
// passes for it.
std::atomic<std::uint64_t> g_lastDisplayVersion {0};
} // namespace

// Counting up before returning makes the first version 1, so 0 is not handed out at the start.
std::uint64_t View::nextDisplayVersion() { return ++g_lastDisplayVersion; }

void View::viewChanged()
{
    m_displayVersion = nextDisplayVersion();
    Renderer::noteViewChanged();
}

void View::setNeedsDisplay() { viewChanged(); }

// A change of a view's place in its siblings' order: it and its subviews are painted again.
static void markSubtreeChanged(View& view)
{
    view.setNeedsDisplay();
    for (auto& sub : view.subviews())
        markSubtreeChanged(*sub);
}

double View::nextContentChange(double) const { return std::numeric_limits<double>::infinity(); }

// MARK: Hierarchy

Window* View::window() const { return m_window; }

// A view counts as its own descendant, which insertSubviewAt relies on to refuse adding a view to
// itself. A null ancestor gives false.
bool View::isDescendantOf(const View* ancestor) const
{
    for (const View* v = this; v; v = v->m_superview)
        if (v == ancestor)
            return true;
    return false;
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubviewAt(view, m_subviews.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) { insertSubviewAt(view, index); }

// The index is the sibling's place in the list as it stands now; insertSubviewAt corrects it when
// the view is already in that list. A sibling that is not found puts the view in front.
void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == sibling; });
    if (it == m_subviews.end())
        return addSubview(view);
    std::size_t index = static_cast<std::size_t>(it - m_subviews.begin());
    insertSubviewAt(view, index);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == sibling; });
    if (it == m_subviews.end())
        return addSubview(view);
    std::size_t index = static_cast<std::size_t>(it - m_subviews.begin()) + 1;
    insertSubviewAt(view, index);
}

void View::insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index)
{
    KIT_CHECK_MAIN_THREAD();
    // Adding an ancestor, or the view itself, would close a loop in the tree and the walks up
    // through m_superview would not end.
    if (!view || isDescendantOf(view.get()))
        return;
    std::shared_ptr<View> keep = view; // the view may be owned only by its old superview
    if (view->m_superview == this) {
        // Reordering among siblings: no move notifications.
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        std::size_t old = static_cast<std::size_t>(it - m_subviews.begin());
        m_subviews.erase(it);
        // Taking the view out moved the later ones down by one. In [A, B, C], placing A above B
        // asks for index 2; after the removal it is 1, which gives [B, A, C].
        if (index > old)
            --index;
        m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_subviews.size())), keep);
        // Painted again where it and its subviews are; the superview itself looks the same.
        markSubtreeChanged(*keep);
        return;
    }
    Window* oldWindow = view->m_window;
    // A top-level window may have no m_window of its own, so it is recognised by its type.
    Window* newWindow = m_window ? m_window : dynamic_cast<Window*>(this);
    // The will-hooks run while the view is still in its old place, the did-hooks once superview
    // and window are both set. A move within one window sends no window hooks.
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        view->noteWillMoveToWindow(newWindow);
    // Detached without notification: the view goes straight to its new superview, and m_window
    // keeps the old window until propagateWindow changes it below.
    if (view->m_superview)
        view->detachFromSuperview(false);
    // An index past the end is cut to the end, so the view goes in front.
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_subviews.size())), keep);
    view->m_superview = this;
    if (oldWindow != newWindow)
        view->propagateWindow(oldWindow, newWindow);
    view->setNeedsLayout();
    view->didMoveToSuperview();
    if (oldWindow != newWindow)
        view->noteDidMoveToWindow();
    didAddSubview(view.get());
    setNeedsLayout();
    // Painted where it and its subviews now are (also when it moved here from elsewhere, in
    // front of other views); the superview itself looks the same.
    markSubtreeChanged(*view);
}

// With notify, the window pointers are cleared and the did-hooks run; the matching will-hooks are
// the caller's job and must have run before. Without it, the caller finishes the move itself.
void View::detachFromSuperview(bool notify)
{
    View* parent = m_superview;
    if (!parent)
        return;
    parent->willRemoveSubview(this);
    auto self = std::find_if(parent->m_subviews.begin(), parent->m_subviews.end(), [&](auto& s) { return s.get() == this; });
    std::shared_ptr<View> keep;
    if (self != parent->m_subviews.end()) {
        // The superview's list may hold the last reference, so this copy keeps the view alive
        // until the method returns.
        keep = *self;
        parent->m_subviews.erase(self);
    }
    m_superview = nullptr;
    parent->setNeedsLayout();
    if (notify) {
        Window* oldWindow = m_window;
        if (oldWindow)
            propagateWindow(oldWindow, nullptr);
        didMoveToSuperview();
        if (oldWindow)
            noteDidMoveToWindow();
    }
    viewChanged();
}

void View::removeFromSuperview()
{
    KIT_CHECK_MAIN_THREAD();
    if (!m_superview)
        return;
    // Locking the weak pointer gives null, not an exception, for a view that no shared pointer
    // owns.
    std::shared_ptr<View> keep = weak_from_this().lock(); // stay alive through the hooks
    // Focus is given up while the view is still in the tree, so the resign hooks can still reach
    // its superview and window.
    if (auto* fr = dynamic_cast<View*>(Responder::firstResponder()); fr && fr->isDescendantOf(this))
        fr->resignFirstResponder();
    willMoveToSuperview(nullptr);
    if (m_window)
        noteWillMoveToWindow(nullptr);
    detachFromSuperview(true);
}

// Sets the window for the whole subtree but sends hooks only for the views below this one; the
// caller sends this view's own. A subview hears its did-hook after its entire subtree has been
// switched.
void View::propagateWindow(Window* oldWindow, Window* newWindow)
{
    m_window = newWindow;
    for (auto& sub : m_subviews) {
        sub->noteWillMoveToWindow(newWindow);
        sub->propagateWindow(oldWindow, newWindow);
        sub->noteDidMoveToWindow();
    }
    // Marks made outside a window scheduled no pass, so entering one marks the view again.
    if (newWindow)
        setNeedsLayout();
}

void View::noteWillMoveToWindow(Window* newWindow)
{
    willMoveToWindow(newWindow);
    // A view controller's views appear and disappear with their root view.
    if (Responder* c = controller())
        c->controlledViewWillMoveToWindow(newWindow);
}

void View::noteDidMoveToWindow()
{
    didMoveToWindow();
    if (Responder* c = controller())
        c->controlledViewDidMoveToWindow();
}

// Moves one of `subviews` to the front (the end) or the back (the start); false when it is
// not among them.
static bool moveSubview(std::vector<std::shared_ptr<View>>& subviews, const View* view, bool toFront)
{
    auto it = std::find_if(subviews.begin(), subviews.end(), [&](auto& s) { return s.get() == view; });
    if (it == subviews.end())
        return false;
    // Copied before the erase, which ends the iterator and may drop the list's only reference.
    auto keep = *it;
    subviews.erase(it);
    subviews.insert(toFront ? subviews.end() : subviews.begin(), keep);
    return true;
}

void View::bringSubviewToFront(const View* view)
{
    if (moveSubview(m_subviews, view, true))
        markSubtreeChanged(*m_subviews.back());
}

void View::sendSubviewToBack(const View* view)
{
    if (moveSubview(m_subviews, view, false))
        markSubtreeChanged(*m_subviews.front());
}

// Searches depth first, this view before its subviews and those from back to front, so with
// duplicate tags the first in that order is returned. A match must be owned by a shared pointer,
// or shared_from_this throws.
std::shared_ptr<View> View::viewWithTag(std::int64_t tag)
{
    if (m_tag == tag)
        return shared_from_this();
    for (auto& sub : m_subviews)
        if (auto found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

// MARK: Layout

void View::markAncestorsForLayout()
{
    // Stops at the first ancestor already marked, relying on those above it having been marked
    // along with it. This keeps repeated marking cheap in a deep tree.
    for (View* v = m_superview; v && !v->m_descendantNeedsLayout; v = v->m_superview)
        v->m_descendantNeedsLayout = true;
}

void View::setNeedsLayout()
{
    KIT_CHECK_MAIN_THREAD();
    m_needsLayout = true;
    m_descendantNeedsLayout = true;
    markAncestorsForLayout();
    // Outside a window the marks simply wait until the view is added to one or laid out directly.
    if (m_window || dynamic_cast<Window*>(this))
        Window::scheduleLayoutPass();
}

void View::layoutIfNeeded()
{
    KIT_CHECK_MAIN_THREAD();
    // Layout may add or remove views, or mark others again. The outermost call goes round a few
    // times to settle that; inner calls go once, so the work stays bounded however deep the tree.
    static int depth = 0;
    int rounds = depth == 0 ? 8 : 1;
    ++depth;
    std::shared_ptr<View> keep = weak_from_this().lock();
    // The loop ends as soon as a round leaves no marks. What is still marked after the last round
    // stays marked for a later call.
    for (int round = 0; round < rounds && (m_needsLayout || m_descendantNeedsLayout); ++round) {
        if (m_needsLayout) {
            // Cleared before the call, so that a setNeedsLayout made during layoutSubviews
            // survives and leads to another round.
            m_needsLayout = false;
            layoutSubviews();
        }
        if (m_descendantNeedsLayout) {
            m_descendantNeedsLayout = false;
            // A copy, since laying out a subview may change the list, and it also keeps removed
            // subviews alive until the loop is done.
            auto subviews = m_subviews;
            for (auto& sub : subviews)
                if (sub->m_needsLayout || sub->m_descendantNeedsLayout)
                    sub->layoutIfNeeded();
        }
    }
    --depth;
}

// The order matters to subclasses: when boundsSizeDidChange runs, the subviews have already been
// autoresized.
void View::boundsSizeChanged(Size oldSize)
{
    setNeedsLayout();
    if (m_autoresizesSubviews)
        autoresizeSubviews(oldSize);
    boundsSizeDidChange(oldSize);
}

void View::autoresizeSubviews(Size oldSize)
{
    // m_bounds already holds the new size, which is why the old one has to be passed in.
    Size newSize = m_bounds.size;
    auto resizeAxis = [](double parentOld, double parentNew, double pos, double len, bool flexLow, bool flexLen, bool flexHigh,
                          double& outPos, double& outLen) {
        outPos = pos;
        outLen = len;
        double delta = parentNew - parentOld;
        if (delta == 0 || (!flexLow && !flexLen && !flexHigh))
            return;
        double low = pos, high = parentOld - pos - len;
        // The flexible parts share the change in proportion to their lengths. A parent going from
        // 300 to 400 with a subview at 50, 200 wide, with flexible left margin and width: the
        // total is 250, the margin gains 20 and the width 80. The subview ends at 70, 280 wide,
        // and the fixed right margin is still 50.
        double total = (flexLow ? low : 0) + (flexLen ? len : 0) + (flexHigh ? high : 0);
        int count = int(flexLow) + int(flexLen) + int(flexHigh);
        // When the flexible parts add up to nothing there is no proportion to follow, so they
        // share the change equally.
        auto share = [&](double part) { return total > 0 ? delta * part / total : delta / count; };
        // A flexible far margin needs no write of its own: it takes whatever the position and
        // length leave over.
        if (flexLow)
            outPos += share(low);
        if (flexLen)
            outLen += share(len);
    };
    for (auto& sub : m_subviews) {
        unsigned m = sub->m_autoresizingMask;
        if (m == AutoresizingNone)
            continue;
        Rect f = sub->frame();
        double x, w, y, h;
        resizeAxis(oldSize.width, newSize.width, f.x(), f.width(), m & FlexibleLeftMargin, m & FlexibleWidth, m & FlexibleRightMargin, x, w);
        resizeAxis(oldSize.height, newSize.height, f.y(), f.height(), m & FlexibleTopMargin, m & FlexibleHeight, m & FlexibleBottomMargin, y, h);
        // A strongly shrunk parent can push a length below zero: 60 wide with fixed margins, in a
        // parent going from 100 to 20, would come out at -20.
        sub->setFrame({x, y, std::max(0.0, w), std::max(0.0, h)});
    }
}

// The default is the current size, so sizeToFit leaves an unturned view as it is unless a subclass
// overrides this.
Size View::sizeThatFits(Size) const { return m_bounds.size; }

std::optional<Rect> View::paintedArea(const Rect& bounds) const
{
    // A subclass may paint anywhere unless it says where.
    if (typeid(*this) == typeid(View))
        return bounds;
    return std::nullopt;
}

void View::sizeToFit()
{
    Rect f = frame();
    Size s = sizeThatFits(f.size);
    setFrame({f.origin, s});
}

// MARK: Coordinates

AffineTransform View::transformToSuperview() const
{
    // The bounds' centre is moved to zero, transformed there, then placed at m_center. With bounds
    // {0, 100, 320, 480} and centre (160, 240), the point (0, 100) maps to (0, 0), which is how a
    // bounds origin scrolls the subviews.
    double bcx = m_bounds.x() + m_bounds.width() / 2, bcy = m_bounds.y() + m_bounds.height() / 2;
    return AffineTransform::translation(-bcx, -bcy).concat(m_transform).concat(AffineTransform::translation(m_center.x, m_center.y));
}

AffineTransform View::transformToScreen() const
{
    AffineTransform t = transformToSuperview();
    // Joined from the inside out, with the root's own placement included.
    for (const View* v = m_superview; v; v = v->m_superview)
        t = t.concat(v->transformToSuperview());
    return t;
}

namespace {
// The space a null view stands for: the window of `v`, or the root of its tree.
AffineTransform referenceToScreen(const View& v)
{
    const View* root = &v;
    while (root->superview())
        root = root->superview();
    return root->transformToScreen();
}
} // namespace

Point View::convertPointTo(Point p, const View* to) const
{
    // Going through the screen lets the two views sit in different branches or even different
    // windows.
    Point screen = transformToScreen().apply(p);
    AffineTransform target = to ? to->transformToScreen() : referenceToScreen(*this);
    return target.inverted().apply(screen);
}

Point View::convertPointFrom(Point p, const View* from) const
{
    AffineTransform source = from ? from->transformToScreen() : referenceToScreen(*this);
    Point screen = source.apply(p);
    return transformToScreen().inverted().apply(screen);
}

Rect View::convertRectTo(const Rect& r, const View* to) const
{
    AffineTransform target = to ? to->transformToScreen() : referenceToScreen(*this);
    // The transforms are joined before the rectangle is mapped. Mapping in two steps would take a
    // bounding box twice and could enlarge the result for turned views.
    return transformToScreen().concat(target.inverted()).apply(r);
}

Rect View::convertRectFrom(const Rect& r, const View* from) const
{
    AffineTransform source = from ? from->transformToScreen() : referenceToScreen(*this);
    return source.concat(transformToScreen().inverted()).apply(r);
}

// MARK: Hit testing and the responder chain

bool View::pointInside(Point p, const Event*) const { return m_bounds.contains(p); }

// Takes the point in this view's bounds coordinates and returns the deepest, frontmost view that
// accepts it. A refusal covers the whole subtree, so a subview's part outside its superview's
// bounds is not hit unless pointInside is overridden.
View* View::hitTest(Point p, const Event* event)
{
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01)
        return nullptr;
    if (!pointInside(p, event))
        return nullptr;
    // Later subviews lie in front, so the list is searched from its end.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* sub = it->get();
        Point q = sub->transformToSuperview().inverted().apply(p);
        if (View* hit = sub->hitTest(q, event))
            return hit;
    }
    return this;
}

Responder* View::controller() const
{
    auto c = m_controller.lock();
    return c.get(); // the controller is owned elsewhere (by its parent or the window)
}

// A controller sits between its view and the superview; from there the chain goes on as the
// controller's own nextResponder decides.
Responder* View::nextResponder() const
{
    if (Responder* c = controller())
        return c;
    return m_superview;
}

// MARK: Gesture recognisers

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    // A recogniser belongs to one view at a time. It leaves the old one first, because removal
    // attaches it to null and would undo an attachment made earlier.
    if (View* old = recognizer->view(); old && old != this)
        old->removeGestureRecognizer(recognizer.get());
    if (std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer) != m_gestureRecognizers.end())
        return;
    m_gestureRecognizers.push_back(recognizer);
    recognizer->attachToView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    auto it = std::find_if(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), [&](auto& r) { return r.get() == recognizer; });
    if (it == m_gestureRecognizers.end())
        return;
    // Held through the erase, as the list may own the last reference and the recogniser must still
    // be told that it has no view.
    auto keep = *it;
    m_gestureRecognizers.erase(it);
    keep->attachToView(nullptr);
}

} // namespace kit
