#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/ContentMode.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/UI/Views/AnimationCurve.h"
#include "Kit/UI/Views/Responder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class Canvas;
class GestureRecognizer;
class LayerAnimation;
class Window;

// Which margins and sizes follow the superview when its bounds change size.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};

// What is on screen at one moment: the model values, or values between two of them while an
// animation runs.
struct ViewPresentation {
    Point center;
    Rect bounds;
    AffineTransform transform;
    double alpha = 1;
    Color backgroundColor;
};

// A rectangle of the interface. Views are shared (std::shared_ptr); a superview owns its
// subviews and a subview knows its superview by a plain back-pointer.
//
// Geometry follows the phone's model: `bounds` is the view's own coordinate system (its origin
// is the scroll offset), `center` places it in the superview, and `transform` turns and scales
// it about its centre. `frame` is derived: the bounding box of the transformed bounds.
class View : public Responder, public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The class's name in view-tree dumps.
    virtual const char* className() const { return "View"; }
    // Extra words for view-tree dumps (a label's text, a button's title).
    virtual std::string debugDescription() const { return {}; }

    // Geometry.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return m_bounds; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return m_center; }
    void setCenter(Point center);
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform);

    // The app's layout vocabulary, all on the frame (or the centre).
    Point origin() const { return frame().origin; }
    void setOrigin(Point p);
    Size size() const { return frame().size; }
    void setSize(Size s);
    double left() const { return frame().x(); }
    void setLeft(double v);
    double top() const { return frame().y(); }
    void setTop(double v);
    double width() const { return frame().width(); }
    void setWidth(double v);
    double height() const { return frame().height(); }
    void setHeight(double v);
    double right() const { Rect f = frame(); return f.x() + f.width(); }
    void setRight(double v);    // moves the view, keeping its width
    double bottom() const { Rect f = frame(); return f.y() + f.height(); }
    void setBottom(double v);   // moves the view, keeping its height
    double centerX() const { return m_center.x; }
    void setCenterX(double v);
    double centerY() const { return m_center.y; }
    void setCenterY(double v);
    Point topRight() const { Rect f = frame(); return {f.x() + f.width(), f.y()}; }
    Point bottomLeft() const { Rect f = frame(); return {f.x(), f.y() + f.height()}; }
    Point bottomRight() const { Rect f = frame(); return {f.x() + f.width(), f.y() + f.height()}; }
    void moveBy(Point delta);   // moves the centre
    void scaleBy(double factor); // scales the size, keeping the origin
    // Shrinks the view into `size` keeping its proportions and origin: first by height when it
    // is taller, then by width when it is at least as wide.
    void fitInSize(Size size);
    // The first view controller up the responder chain, or none.
    std::shared_ptr<ViewController> viewController() const;

    // Appearance.
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& color);
    // A soft shadow around the view's bounds (drawn beneath it when the opacity is above 0).
    void setShadow(const Color& color, double opacity, Size offset, double radius);
    double shadowOpacity() const { return m_shadowOpacity; }
    const Color& shadowColor() const { return m_shadowColor; }
    Size shadowOffset() const { return m_shadowOffset; }
    double shadowRadius() const { return m_shadowRadius; }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    std::int64_t tag() const { return m_tag; }
    void setTag(std::int64_t tag) { m_tag = tag; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }

    // The hierarchy.
    View* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    Window* window() const;
    // Adding a view that has another superview moves it. Adding a view to itself or to one
    // of its own descendants does nothing.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    virtual void removeFromSuperview();
    bool isDescendantOf(const View* ancestor) const; // true for the view itself
    // This view or the first descendant (depth first, in subview order) with the tag.
    std::shared_ptr<View> viewWithTag(std::int64_t tag);

    // Hooks for subclasses, called around hierarchy changes.
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}

    // Layout: setNeedsLayout marks the view; the next layout pass (on the main loop, before
    // drawing, or layoutIfNeeded) calls layoutSubviews. A change of the bounds' size marks it,
    // and resizes the subviews by their autoresizing masks.
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return m_needsLayout; }
    virtual void layoutSubviews() {}
    // The size that suits the content within `size`; a plain view keeps its own size.
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Drawing: `draw` paints the view's own content in its bounds coordinates, above its
    // background and below its subviews. setNeedsDisplay asks for the screen to be painted again.
    virtual void draw(Canvas& canvas, const Rect& rect) {}
    // Paints above the subviews, in bounds coordinates and inside the view's clip (a scroll
    // view's indicators).
    virtual void drawOverlay(Canvas& canvas, const Rect& rect) {}
    // Where `draw` and `drawOverlay` can paint, in bounds coordinates (`bounds` being the ones
    // drawn with), or nothing when that is not known. A faded view is composed in a layer no
    // larger than what it and its subviews paint, so a view that paints outside its bounds must
    // answer at least that much. A plain view paints nothing of its own.
    virtual std::optional<Rect> paintedArea(const Rect& bounds) const;
    // Marks the view's content as changed: the next paint paints it again, where it is on the
    // screen (and only there, unless something else changed too).
    void setNeedsDisplay();
    // Changes at every setter that alters how the view looks, and at setNeedsDisplay.
    std::uint64_t displayVersion() const { return m_displayVersion; }
    // For content that changes by itself over time (an animated picture, a spinner): the clock
    // time at which what draw shows next changes, or infinity when it does not. The renderer asks
    // only views it finds on screen, and paints such a view again when that time has come.
    virtual double nextContentChange(double now) const;

    // Called once a view built for an interface file (kit::Nib) has been made.
    virtual void awakeFromNib() {}

    // Coordinates. A null view stands for the window (or, outside any window, the root view).
    Point convertPointTo(Point p, const View* to) const;
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRectTo(const Rect& r, const View* to) const;
    Rect convertRectFrom(const Rect& r, const View* from) const;
    // Bounds coordinates to the superview's bounds coordinates.
    AffineTransform transformToSuperview() const;
    // Bounds coordinates to screen points (through the window's own place on the screen).
    AffineTransform transformToScreen() const;

    // Hit testing, with `p` in this view's bounds coordinates. Hidden views, views that take no
    // touches and nearly transparent views are skipped; later subviews are tried first.
    virtual View* hitTest(Point p, const Event* event);
    virtual bool pointInside(Point p, const Event* event) const;

    // The responder chain: a view's view controller (when one manages it), else its superview.
    Responder* nextResponder() const override;
    // A view controller plugs itself in here when it takes the view as its own.
    void setController(std::weak_ptr<Responder> controller) { m_controller = std::move(controller); }
    Responder* controller() const;

    // Gesture recognisers on this view see the touches that land on it or its subviews.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }
    // Asked before a recogniser on this view begins; answering false makes it fail.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }
    // Controls keep their own taps: a tap recogniser of a view above such a view leaves it alone.
    virtual bool claimsTaps() const { return false; }

    // View animations: changes to frame, bounds, centre, transform, alpha and background colour
    // made inside `animations` take their new values at once; the screen moves to them over
    // `duration` on the clock, and `completion` runs at the end (later, also for 0 seconds).
    struct AnimationOptions {
        double delay = 0;
        AnimationCurve curve = AnimationCurve::EaseInOut;
        bool allowUserInteraction = false;
    };
    static void animate(double duration, const std::function<void()>& animations,
        std::function<void(bool finished)> completion = {});
    static void animate(double duration, const AnimationOptions& options, const std::function<void()>& animations,
        std::function<void(bool finished)> completion = {});
    static void performWithoutAnimation(const std::function<void()>& changes);

    // What the screen shows at `now` (the clock's time): the model values with view animations
    // and layer animations applied.
    ViewPresentation presentation(double now) const;
    ViewPresentation presentation() const;
    bool hasRunningAnimations() const;

    // Layer-style animations (opacity, translation, scale, rotation, key frames): they change
    // what is shown, never the model values. A new animation under a used key replaces the old.
    void addAnimation(const std::shared_ptr<LayerAnimation>& animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<LayerAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

protected:
    // Subclasses with animatable values of their own (offsets, insets) record each change;
    // presentationValue gives what to show for it now.
    void recordAnimatableChange(const std::string& key, const std::vector<double>& from, const std::vector<double>& to);
    std::vector<double> presentationValue(const std::string& key, const std::vector<double>& model, double now) const;

    // Called when the bounds' size changed (after the autoresizing of the subviews).
    virtual void boundsSizeDidChange(Size oldSize) {}

    // For a view that keeps one subview in a slot (a background, a header): the one there
    // leaves, and `view`, when there is one, takes its place and goes in through `insert`.
    template<typename Insert>
    static void replaceSlotSubview(std::shared_ptr<View>& slot, std::shared_ptr<View> view, Insert insert)
    {
        if (slot)
            slot->removeFromSuperview();
        slot = std::move(view);
        if (slot)
            insert(slot);
    }

private:
    friend class Window;

    struct PropertyAnimation {
        std::string key;
        std::vector<double> from, to;
        double start = 0;
        double duration = 0;
        AnimationCurve curve = AnimationCurve::EaseInOut;
    };
    struct LayerAnimationEntry {
        std::shared_ptr<LayerAnimation> animation;
        double begin = 0;
        std::uint64_t timer = 0;
    };

    void insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index);
    void detachFromSuperview(bool notify);
    void propagateWindow(Window* oldWindow, Window* newWindow);
    void noteWillMoveToWindow(Window* newWindow);
    void noteDidMoveToWindow();
    void markAncestorsForLayout();
    void autoresizeSubviews(Size oldSize);
    void boundsSizeChanged(Size oldSize);
    void viewChanged();
    static std::uint64_t nextDisplayVersion();
    std::vector<double> presentationValueLocked(const std::string& key, const std::vector<double>& model, double now) const;
    void layerAnimationEnded(const std::string& key, std::uint64_t timer);

    Rect m_bounds;
    Point m_center;
    AffineTransform m_transform;
    Color m_backgroundColor = Color::clear();
    double m_alpha = 1;
    bool m_hidden = false;
    bool m_opaque = true;
    bool m_clipsToBounds = false;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    Color m_borderColor = Color::black();
    Color m_shadowColor = Color::black();
    double m_shadowOpacity = 0;
    Size m_shadowOffset {0, -3};
    double m_shadowRadius = 3;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    std::int64_t m_tag = 0;
    bool m_userInteractionEnabled = true;
    bool m_multipleTouchEnabled = false;
    unsigned m_autoresizingMask = AutoresizingNone;
    bool m_autoresizesSubviews = true;

    View* m_superview = nullptr;
    Window* m_window = nullptr;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::weak_ptr<Responder> m_controller;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;

    bool m_needsLayout = true;
    bool m_descendantNeedsLayout = true;
    std::uint64_t m_displayVersion = nextDisplayVersion();

    mutable std::vector<PropertyAnimation> m_animations;
    std::map<std::string, LayerAnimationEntry> m_layerAnimations;

};

using ViewPtr = std::shared_ptr<View>;

} // namespace kit
