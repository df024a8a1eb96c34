/*
 * Shows a text box that can be typed into, moved and stretched over a picture, and keeps its
 * label, dotted frame and two corner pictures in step. make() builds the subviews once the box has
 * an owner. Typing lands in an off-screen field, whose change notification copies the text into
 * the label and moves the font size one step. One pan handler shifts the box's origin; the other
 * sets its size and lays the children out again from the handle's position. Moves, stretches,
 * frame taps and delete taps are reported to a weakly held delegate.
 */
#include "Main/Make/AddLabelView.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/Path.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/PanGestureRecognizer.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Main/Support/Common.h"

#include <algorithm>
#include <any>
#include <cstdio>

namespace mirel {

namespace {

constexpr std::int32_t returnKeyNext = 4;

// If the picture cannot be loaded the view still gets 25 x 25 points, so the gestures attached to
// it keep an area to hit and the stretch arithmetic keeps usable edges.
std::shared_ptr<kit::ImageView> pictureView(const char* name)
{
    auto picture = kit::Image::named(name);
    kit::Size size = picture ? picture->size() : kit::Size {25, 25};
    auto view = std::make_shared<kit::ImageView>(kit::Rect {0, 0, size.width, size.height});
    view->setImage(picture);
    return view;
}

} // namespace

// ---- CSCropViewLayer ----

CSCropViewLayer::CSCropViewLayer(const kit::Rect& frame)
    : kit::View(frame)
    , m_cropRect(frame)
{
}

void CSCropViewLayer::setCropRegionRect(const kit::Rect& rect)
{
    m_cropRect = rect;
    setNeedsDisplay();
}

void CSCropViewLayer::setBoardColor(const kit::Color& color)
{
    m_boardColor = color;
    setNeedsDisplay();
}

void CSCropViewLayer::draw(kit::Canvas& canvas, const kit::Rect&)
{
    const kit::Rect& r = m_cropRect;
    const double W = bounds().width(), H = bounds().height();
    canvas.save();
    // The four bands of the bounds around the rectangle: the inner half of the line is cut off.
    canvas.clipToRects({
        {0, 0, W, r.y()},
        {0, r.y(), r.x(), r.height()},
        {0, r.y() + r.height(), W, H - r.y() - r.height()},
        {r.x() + r.width(), r.y(), W - r.x() - r.width(), r.height()},
    });
    // Dashes of length 0 with square caps paint just the caps, which is what makes each dot a 3 x
    // 3 square.
    canvas.strokeDashedPath(kit::Path::rect(r), m_boardColor, 3, {0, 6}, 0, kit::LineCap::Square);
    canvas.restore();
}

// ---- AddLabelView ----

kit::Color AddLabelView::activeFrameColor() { return rgbaColor(22, 185, 13, 1); }

AddLabelView::AddLabelView(const kit::Rect& frame)
    : kit::View(frame)
{
}

AddLabelView::~AddLabelView() = default;

// Building is kept out of the constructor because build() hands out weak references to the box,
// and these need the shared pointer that exists once construction is over.
std::shared_ptr<AddLabelView> AddLabelView::make(const kit::Rect& frame)
{
    auto box = std::make_shared<AddLabelView>(frame);
    box->build();
    return box;
}

void AddLabelView::build()
{
    const double W = width(), H = height();
    setBackgroundColor(kit::Color::clear());
    setUserInteractionEnabled(true);

    m_lable = std::make_shared<kit::Label>(kit::Rect {inset, inset, W - 2 * inset, H - 2 * inset});
    m_lable->setNumberOfLines(0);
    m_lable->setBackgroundColor(kit::Color::white());
    m_lable->setUserInteractionEnabled(true);
    m_lable->setTextAlignment(kit::TextAlignment::Center);
    m_lable->setAdjustsFontSizeToFitWidth(true);
    m_lable->setFont(kit::Font::system(m_fontSize));
    m_lable->setText(placeholderText);
    m_lable->setTextColor(rgbaColor(100, 100, 100, 1));
    addSubview(m_lable);

    m_dashedBoxView = std::make_shared<kit::ImageView>(m_lable->frame().insetBy(-2, -2));
    m_dashedBoxView->setBackgroundColor(kit::Color::clear());
    addSubview(m_dashedBoxView);

    const kit::Rect holder = m_dashedBoxView->frame();
    m_cropView = std::make_shared<CSCropViewLayer>(holder);
    // With a box 200 wide the label starts at 12.5 and is 175 wide, and the holder starts at 10.5
    // and is 179 wide. The rectangle then starts at 10.5 - 9 = 1.5, exactly half the line width,
    // and is 175 wide. The stretch handler repeats this arithmetic, so change both together.
    m_cropView->setCropRegionRect({holder.x() - 9, holder.y() - 9, holder.width() - 4, holder.height() - 4});
    m_cropView->setBoardColor(activeFrameColor());
    m_cropView->setBackgroundColor(kit::Color::clear());
    m_cropView->setUserInteractionEnabled(true);
    m_cropView->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &AddLabelView::tapClick)));
    addSubview(m_cropView);

    // Off screen: it only takes the keyboard's typing for the label.
    const double screenW = screenWidth();
    m_textFiled = std::make_shared<kit::TextField>(kit::Rect {-screenW, -300, screenW, 20});
    m_textFiled->setDelegate(kit::weakFrom(this));
    m_textFiled->setReturnKeyType(returnKeyNext);
    addSubview(m_textFiled);

    m_deleImageView = pictureView("delete_edit.png");
    m_deleImageView->setUserInteractionEnabled(true);
    m_deleImageView->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &AddLabelView::deleteClick)));
    addSubview(m_deleImageView);

    m_lashenImageView = pictureView("lashen.png");
    m_lashenImageView->setRight(W);
    m_lashenImageView->setBottom(H);
    m_lashenImageView->setUserInteractionEnabled(true);
    auto stretch = std::make_shared<kit::PanGestureRecognizer>(kit::bindWeak(this, &AddLabelView::lashenpanGesturepanSwipDone));
    stretch->minimumNumberOfTouches = stretch->maximumNumberOfTouches = 1;
    m_lashenImageView->addGestureRecognizer(stretch);
    addSubview(m_lashenImageView);

    auto move = std::make_shared<kit::PanGestureRecognizer>(kit::bindWeak(this, &AddLabelView::panGestureSwipDone));
    move->minimumNumberOfTouches = move->maximumNumberOfTouches = 1;
    addGestureRecognizer(move);

    // The subscription names no particular field, so textFieldChanged() has to sort out the
    // changes of other fields. The raw `this` is valid as long as the subscription ends with the
    // box that stores it.
    m_subscriptions.push_back(kit::NotificationCenter::defaultCenter().subscribe(kit::TextField::textDidChangeNotification, [this](const kit::Notification& n) {
        textFieldChanged(n);
    }));
}

void AddLabelView::hideBorderSide()
{
    m_cropView->setHidden(true);
    m_deleImageView->setHidden(true);
    m_lashenImageView->setHidden(true);
}

void AddLabelView::showBorderSide()
{
    m_cropView->setHidden(false);
    m_deleImageView->setHidden(false);
    m_lashenImageView->setHidden(false);
}

void AddLabelView::setBorderColor(const kit::Color& color) { m_cropView->setBoardColor(color); }

// The label's font is set first because the attributes copy it. The weight follows `isBorder` here
// but `style` in fitStep(), so the call made last decides what the label shows.
void AddLabelView::setBorderWithBorderColor(const kit::Color& stroke, const kit::Color& fill, float width)
{
    m_lable->setFont(isBorder ? kit::Font::boldSystem(m_fontSize) : kit::Font::system(m_fontSize));
    kit::TextAttributes a;
    a.font = m_lable->font();
    a.foregroundColor = fill;
    a.strokeColor = stroke;
    a.strokeWidth = width;
    m_lable->setAttributedText(kit::AttributedString(m_lable->text(), a));
}

// The argument is not used: the label's current text is styled again, so the label must already
// hold the new text when this is called.
void AddLabelView::textLabelSetFont(const std::string&) { setBorderWithBorderColor(drawBorderColor, foregroundColor, -2.0f); }

void AddLabelView::tapClick()
{
    // The delegate may drop its reference to the box during the call; this one keeps the box alive
    // until the method returns.
    auto keep = shared_from_this();
    m_textFiled->becomeFirstResponder();
    isResponderInput = true;
    // The placeholder is ordinary label text, recognised by comparison, so it is emptied here
    // before typing starts.
    if (m_lable->text() == placeholderText)
        m_lable->setText("");
    if (auto d = delegate())
        d->tapClickDone(*this);
}

// The box does not remove itself; without a delegate the tap has no effect.
void AddLabelView::deleteClick()
{
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->deleteClickDone(*this);
}

bool AddLabelView::textFieldShouldReturn(kit::TextField& field)
{
    field.resignFirstResponder();
    return false;
}

// Takes a single step per call, so a large change of text or size needs several calls to settle.
// At 15 points, text taller than the label gives 13 and shorter text gives 17; at 11 a step down
// gives 9, which is raised to 10. Equal heights leave the font alone. `m_fontSize` is kept because
// setBorderWithBorderColor() builds its font from it.
void AddLabelView::fitStep()
{
    const std::string& text = m_lable->text();
    const double labelHeight = m_lable->height();
    const double textHeight = kit::TextLayout::heightForWidth(text, m_lable->font(), m_lable->width());
    if (textHeight == labelHeight)
        return;
    float next = m_fontSize + (textHeight > labelHeight ? -2.0f : 2.0f);
    // Unbounded, a text that never fits would shrink below any readable (or valid) size.
    m_fontSize = std::clamp(next, static_cast<float>(smallestFontSize), static_cast<float>(largestFontSize));
    m_lable->setFont(style == 2 || style == 3 ? kit::Font::boldSystem(m_fontSize) : kit::Font::system(m_fontSize));
}

void AddLabelView::textFieldChanged(const kit::Notification& notification)
{
    // The pointer form of any_cast yields null when the notification carries another type, where
    // the reference form would throw.
    auto* field = std::any_cast<kit::TextField*>(&notification.object);
    if (!field || *field != m_textFiled.get() || !isResponderInput)
        return;
    const std::string text = m_textFiled->text();
    m_lable->setText(text);
    // The step comes before the outline, which is built from the font size that the step has just
    // chosen.
    fitStep();
    if (isBorder)
        textLabelSetFont(text);
}

void AddLabelView::panGestureSwipDone(kit::GestureRecognizer& gesture)
{
    auto& pan = static_cast<kit::PanGestureRecognizer&>(gesture);
    const kit::GestureState state = pan.state();
    const kit::Point p = pan.locationInView(this);
    if (state == kit::GestureState::Began) {
        // Where the finger came down: the pan begins only after some movement, which the box
        // makes up at once instead of lagging behind the finger.
        const kit::Point moved = pan.translationInView(this);
        // If the finger came down at (40, 20) and the pan begins at (48, 20), the translation is
        // (8, 0) and the stored point is (40, 20). The first move below then shifts the box by 8,
        // after which the finger is over (40, 20) of the box again.
        originalLocation = {p.x - moved.x, p.y - moved.y};
    }
    if (state == kit::GestureState::Ended || state == kit::GestureState::Failed)
        return;
    auto keep = shared_from_this();
    // Measured in the moving box, so the box follows the finger.
    setOrigin({left() + p.x - originalLocation.x, top() + p.y - originalLocation.y});
    if (auto d = delegate())
        d->panGestureSwipDoneWithOriginalLocation(originalLocation, origin(), *this);
}

// The box's upper left corner stays put, so the finger's position in the box is directly the
// wanted size. The start point is stored for the delegate and takes no part in the layout.
void AddLabelView::lashenpanGesturepanSwipDone(kit::GestureRecognizer& gesture)
{
    auto& pan = static_cast<kit::PanGestureRecognizer&>(gesture);
    const kit::GestureState state = pan.state();
    kit::Point p = pan.locationInView(this);
    if (state == kit::GestureState::Began)
        lashenOriginalLocation = p;
    if (state == kit::GestureState::Ended || state == kit::GestureState::Failed)
        return;
    auto keep = shared_from_this();
    // The right and bottom edges stop 12.5 beyond the picture, so the label stays on it.
    p.x = std::min(p.x, imgSize.width - left() + inset);
    // With the box's left edge at 100 on a picture 300 wide, x stops at 300 - 100 + 12.5 = 212.5.
    // The limits rest on `imgSize`, which this class reads but does not set.
    p.y = std::min(p.y, imgSize.height - top() + inset);
    originalSize = {p.x, p.y};
    // The view's size is held at 0 or more, while `originalSize` and the point given to the
    // delegate can be negative. The size must be set before the handle is placed, as the handle is
    // aligned to the new width and height.
    setSize({std::max(0.0, p.x), std::max(0.0, p.y)});

    // The handle never overlaps the delete button.
    m_lashenImageView->setRight(width());
    m_lashenImageView->setBottom(height());
    // Pushing the handle away also sets the smallest box. With both pictures 25 x 25 and a finger
    // at x = 30, the handle would start at 5 and is moved to 25; the label becomes 25 wide and the
    // box 50.
    if (m_deleImageView->bottom() > m_lashenImageView->top())
        m_lashenImageView->setTop(m_deleImageView->bottom());
    if (m_deleImageView->right() > m_lashenImageView->left())
        m_lashenImageView->setLeft(m_deleImageView->right());

    m_lable->setFrame({inset, inset, m_lashenImageView->left() - m_deleImageView->left(), m_lashenImageView->bottom() - m_deleImageView->bottom()});
    // The size is set again from the label, because the handle may have been pushed beyond the
    // finger. With 25-point pictures and no push, this gives back the size set above.
    setSize({m_lable->width() + 2 * inset, m_lable->height() + 2 * inset});

    m_dashedBoxView->setFrame(m_lable->frame().insetBy(-2, -2));
    const kit::Rect holder = m_dashedBoxView->frame();
    m_cropView->setFrame(holder);
    m_cropView->setCropRegionRect({holder.x() - 9, holder.y() - 9, holder.width() - 4, holder.height() - 4});

    // The label must have its new frame by now, since the step measures the text against it.
    fitStep();
    textLabelSetFont(m_lable->text());
    if (auto d = delegate())
        d->lashenClickDoneWithOriginalLocation(lashenOriginalLocation, p, *this);
}

} // namespace mirel
