#pragma once

#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Main/Model/TemplateModel.h"

#include <memory>

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// One card of the search result grid: a white rounded card holding the square thumbnail and the
// title under it. A one-line title sits centred in the 24-point band under the thumbnail; a
// longer one starts 7 under it at the left. A failed thumbnail shows "loading2.png".
class ResultCollectionCell : public kit::CollectionViewCell {
public:
    explicit ResultCollectionCell(const kit::Rect& frame);
    const char* className() const override { return "ResultCollectionCell"; }

    void layoutSubviews() override;

    const std::shared_ptr<TemplateModel>& templateModel() const { return m_templateModel; }
    void setTemplateModel(std::shared_ptr<TemplateModel> model) { m_templateModel = std::move(model); }
    const std::shared_ptr<kit::View>& bgView() const { return m_bgView; }
    const std::shared_ptr<kit::ImageView>& picImgView() const { return m_picImgView; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }

    // How many lines the title takes at the card width `w` in the 11-point font: its wrapped
    // height over its one-line height, truncated. A title with no text is one line.
    static int titleLines(const std::string& title, double w);

private:
    std::shared_ptr<TemplateModel> m_templateModel;
    std::shared_ptr<kit::View> m_bgView;
    std::shared_ptr<kit::ImageView> m_picImgView;
    std::shared_ptr<kit::Label> m_titleLabel;
};

} // namespace mirel
