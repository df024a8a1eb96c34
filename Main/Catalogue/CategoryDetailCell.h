#pragma once

#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Main/Model/TemplateModel.h"

#include <memory>

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// A template tile of a label's page: the square thumbnail and, under it, how often the template
// was used ("%lld次使用"). Setting the model only stores it; the tile fills itself at its next
// layout pass.
class CategoryDetailCell : public kit::CollectionViewCell {
public:
    explicit CategoryDetailCell(const kit::Rect& frame);
    const char* className() const override { return "CategoryDetailCell"; }

    void layoutSubviews() override;

    const std::shared_ptr<kit::ImageView>& showImgView() const { return m_showImgView; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<TemplateModel>& templateModel() const { return m_templateModel; }
    void setTemplateModel(std::shared_ptr<TemplateModel> model) { m_templateModel = std::move(model); }

private:
    void initViews();

    std::shared_ptr<kit::ImageView> m_showImgView;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<TemplateModel> m_templateModel;
};

} // namespace mirel
