#pragma once

#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Main/Model/CategoryCoverModel.h"

#include <memory>

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// A label tile of the categories grid: a white rounded card with the label's cover picture and
// its name under it. Setting the model only stores it; the tile fills itself at its next layout
// pass.
class CategoryCoverCell : public kit::CollectionViewCell {
public:
    explicit CategoryCoverCell(const kit::Rect& frame);
    const char* className() const override { return "CategoryCoverCell"; }

    void layoutSubviews() override;

    const std::shared_ptr<kit::View>& bgView() const { return m_bgView; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<kit::ImageView>& coverImgView() const { return m_coverImgView; }
    const std::shared_ptr<CategoryCoverModel>& coverModel() const { return m_coverModel; }
    void setCoverModel(std::shared_ptr<CategoryCoverModel> model) { m_coverModel = std::move(model); }

private:
    void initViews();

    std::shared_ptr<kit::View> m_bgView;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<kit::ImageView> m_coverImgView;
    std::shared_ptr<CategoryCoverModel> m_coverModel;
};

} // namespace mirel
