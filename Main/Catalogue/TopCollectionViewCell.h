#pragma once

#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Main/Model/CategoryTopModel.h"

#include <memory>

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// A filter of a label page's strip: its name on a green pill when chosen, grey without one
// otherwise.
class TopCollectionViewCell : public kit::CollectionViewCell {
public:
    static constexpr const char* reuseIdentifier = "topCollectionViewCell";

    explicit TopCollectionViewCell(const kit::Rect& frame);
    const char* className() const override { return "TopCollectionViewCell"; }

    void layoutSubviews() override;
    // Shows the chosen look (pill, white title) or the plain one (no pill, `plainTitle`).
    void showChosen(bool chosen, const kit::Color& plainTitle);

    const std::shared_ptr<kit::ImageView>& showImgView() const { return m_showImgView; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<CategoryTopModel>& categoryTopModel() const { return m_categoryTopModel; }
    void setCategoryTopModel(std::shared_ptr<CategoryTopModel> model) { m_categoryTopModel = std::move(model); }

private:
    std::shared_ptr<kit::ImageView> m_showImgView;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<CategoryTopModel> m_categoryTopModel;
};

} // namespace mirel
