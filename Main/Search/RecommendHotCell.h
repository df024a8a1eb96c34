#pragma once

#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Main/Model/CategoryHotModel.h"

#include <memory>

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// One template of the hottest strip: a square thumbnail as wide as the cell and the title under
// it. A failed thumbnail shows "loading2.png". Taps are the strip's.
class RecommendHotCell : public kit::CollectionViewCell {
public:
    explicit RecommendHotCell(const kit::Rect& frame);
    const char* className() const override { return "RecommendHotCell"; }

    void layoutSubviews() override;

    const std::shared_ptr<CategoryHotModel>& templateModel() const { return m_templateModel; }
    void setTemplateModel(std::shared_ptr<CategoryHotModel> model) { m_templateModel = std::move(model); }
    const std::shared_ptr<kit::ImageView>& showImgView() const { return m_showImgView; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }

private:
    std::shared_ptr<CategoryHotModel> m_templateModel;
    std::shared_ptr<kit::ImageView> m_showImgView;
    std::shared_ptr<kit::Label> m_titleLabel;
};

} // namespace mirel
