#pragma once

#include "Kit/UI/Lists/CollectionReusableView.h"

namespace kit {

// One item of a collection view: content goes into `contentView`; a selected or highlighted
// cell shows its selected background view when it has one.
class CollectionViewCell : public CollectionReusableView {
public:
    CollectionViewCell();
    explicit CollectionViewCell(const Rect& frame);
    const char* className() const override { return "CollectionViewCell"; }

    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    std::shared_ptr<View> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    std::shared_ptr<View> selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void updateSelectedBackground();

    std::shared_ptr<View> m_contentView;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    bool m_selected = false;
    bool m_highlighted = false;
};

using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

} // namespace kit
