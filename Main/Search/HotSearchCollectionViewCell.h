#pragma once

#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Main/Model/HotSearchModel.h"

#include <memory>

namespace kit {
class Label;
}

namespace mirel {

// One hot search word on a page of hot words: the word in the 14-point system font, as wide as
// the cell. Taps are the page's.
class HotSearchCollectionViewCell : public kit::CollectionViewCell {
public:
    explicit HotSearchCollectionViewCell(const kit::Rect& frame);
    const char* className() const override { return "HotSearchCollectionViewCell"; }

    void layoutSubviews() override;

    const std::shared_ptr<HotSearchModel>& hotSearchModel() const { return m_hotSearchModel; }
    void setHotSearchModel(std::shared_ptr<HotSearchModel> model) { m_hotSearchModel = std::move(model); }
    int rowIndex() const { return m_rowIndex; }
    void setRowIndex(int row) { m_rowIndex = row; }
    const std::shared_ptr<kit::Label>& contentLabel() const { return m_contentLabel; }

private:
    std::shared_ptr<HotSearchModel> m_hotSearchModel;
    int m_rowIndex = 0;
    std::shared_ptr<kit::Label> m_contentLabel;
};

} // namespace mirel
