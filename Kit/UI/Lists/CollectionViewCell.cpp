/*
 * Keeps a cell's three layers in order, background at the back, then selected background, then
 * content, and stretches them over the cell's bounds. Selected and highlighted are separate flags
 * that share one visible effect, worked out again whenever a flag or the selected background view
 * changes.
 */
#include "Kit/UI/Lists/CollectionViewCell.h"

namespace kit {

CollectionViewCell::CollectionViewCell()
    : CollectionViewCell(Rect {0, 0, 50, 50})
{
}

CollectionViewCell::CollectionViewCell(const Rect& frame)
    : CollectionReusableView(frame)
{
    m_contentView = std::make_shared<View>(bounds());
    m_contentView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(m_contentView);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    // Index 0 puts the background behind a selected background that was set earlier.
    replaceSlotSubview(m_backgroundView, std::move(view), [this](const std::shared_ptr<View>& v) { insertSubview(v, 0); });
    setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    replaceSlotSubview(m_selectedBackgroundView, std::move(view), [this](const std::shared_ptr<View>& v) { insertSubviewBelow(v, m_contentView.get()); });
    // A new view must take on the present state, or it would show on a cell that is neither
    // selected nor highlighted.
    updateSelectedBackground();
    setNeedsLayout();
}

void CollectionViewCell::updateSelectedBackground()
{
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setHidden(!(m_selected || m_highlighted));
}

void CollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    updateSelectedBackground();
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    updateSelectedBackground();
}

void CollectionViewCell::prepareForReuse()
{
    // Going through the virtual setters lets a subclass that overrides them drop its own look too.
    // Content and background views stay for the next use.
    setHighlighted(false);
    setSelected(false);
}

void CollectionViewCell::layoutSubviews()
{
    Rect b = bounds();
    m_contentView->setFrame(b);
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(b);
}

} // namespace kit
