#pragma once

#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Main/Model/CategoryCoverModel.h"

#include <cstdint>
#include <memory>

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// One label tile of the search screen's category grid: the label's name centred, a line along
// the bottom and a short separator at the right edge, left out after the last tile of each full
// row of four.
class SearchCategoryCell : public kit::CollectionViewCell {
public:
    explicit SearchCategoryCell(const kit::Rect& frame);
    const char* className() const override { return "SearchCategoryCell"; }

    void layoutSubviews() override;

    const std::shared_ptr<CategoryCoverModel>& coverModel() const { return m_coverModel; }
    void setCoverModel(std::shared_ptr<CategoryCoverModel> model) { m_coverModel = std::move(model); }
    std::uint32_t rowIndex() const { return m_rowIndex; }
    void setRowIndex(std::uint32_t row) { m_rowIndex = row; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<kit::ImageView>& hLine() const { return m_hLine; }
    const std::shared_ptr<kit::ImageView>& vLine() const { return m_vLine; }

private:
    std::shared_ptr<CategoryCoverModel> m_coverModel;
    std::uint32_t m_rowIndex = 0;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<kit::ImageView> m_hLine;
    std::shared_ptr<kit::ImageView> m_vLine;
};

} // namespace mirel
