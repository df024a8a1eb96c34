/*
 * Builds the cover and the delete picture once, in the constructor, and places both again on each
 * layout pass from the current bounds. A tap travels from the picture's recogniser through
 * tapSingle to the targets registered on the control.
 */
#include "Main/Widgets/CSDeleteControl.h"

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"

namespace mirel {

CSDeleteControl::CSDeleteControl(const kit::Rect& frame)
    : kit::Control(frame)
{
    initViews();
}

void CSDeleteControl::initViews()
{
    // The cover goes in first so that the picture added after it lies on top.
    m_mask = std::make_shared<kit::View>(bounds());
    m_mask->setBackgroundColor(kit::Color::black().withAlpha(0.5));
    addSubview(m_mask);
    addMaskViewConstraint(*m_mask);

    m_delete = std::make_shared<kit::ImageView>(kit::Rect {bounds().width() - 20, 0, 20, 20});
    m_delete->setImage(kit::Image::named("delete.png"));
    m_delete->setUserInteractionEnabled(true);
    addSubview(m_delete);
    addDeleteButtonConstraint(*m_delete);

    // The recogniser belongs to the picture's view, which the control owns: a plain capture.
    auto tap = std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { tapSingle(); });
    m_delete->addGestureRecognizer(tap);
}

void CSDeleteControl::addMaskViewConstraint(kit::View& view)
{
    view.setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    setNeedsLayout();
}

void CSDeleteControl::addDeleteButtonConstraint(kit::View&) { setNeedsLayout(); }

void CSDeleteControl::layoutSubviews()
{
    // The right edge sets the picture's place: with bounds 100 wide and a 20 x 20 image, x is 100
    // - 1 - 20 = 79 and y is 1. Without an image the view keeps its present size.
    kit::Rect b = bounds();
    m_mask->setFrame(b);
    kit::Size size = m_delete->image() ? m_delete->image()->size() : m_delete->frame().size;
    m_delete->setFrame({b.maxX() - 1 - size.width, b.y() + 1, size.width, size.height});
}

void CSDeleteControl::tapSingle() { sendActions(kit::TouchUpInside); }

} // namespace mirel
