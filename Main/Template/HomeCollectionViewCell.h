#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Main/Model/TemplateModel.h"

#include <memory>
#include <vector>

namespace kit {
class Button;
class Control;
class ImageView;
} // namespace kit

namespace mirel {

// A template tile of the home grid: the square still thumbnail, a hot badge over the top-left
// corner for hot templates, and for animated templates a play button that swaps the still
// thumbnail for the animated one and back. The play state lives in the model (`isPlay`), so a
// tile scrolled away and back resumes it. Setting the model only stores it; the tile fills
// itself at its next layout pass.
class HomeCollectionViewCell : public kit::CollectionViewCell {
public:
    explicit HomeCollectionViewCell(const kit::Rect& frame);
    const char* className() const override { return "HomeCollectionViewCell"; }

    void layoutSubviews() override;
    void playPicturesAction(kit::Control& sender);

    const std::shared_ptr<kit::ImageView>& showImgView() const { return m_showImgView; }
    const std::shared_ptr<kit::ImageView>& hotImgView() const { return m_hotImgView; }
    const std::shared_ptr<kit::Button>& playButton() const { return m_playButton; }
    const std::shared_ptr<TemplateModel>& templateModel() const { return m_templateModel; }
    // Whether the tile shows the animated thumbnail of its template now.
    bool isShowingAnimation() const;
    void setTemplateModel(std::shared_ptr<TemplateModel> model) { m_templateModel = std::move(model); }

private:
    void initViews();
    void loadStill();
    void loadAnimated();

    // The animated thumbnail the view shows, and the template it was loaded for.
    kit::ImagePtr m_animation;
    const TemplateModel* m_animationFor = nullptr;
    std::shared_ptr<kit::ImageView> m_showImgView;
    std::shared_ptr<kit::ImageView> m_hotImgView;
    std::shared_ptr<kit::Button> m_playButton;
    std::shared_ptr<TemplateModel> m_templateModel;
};

} // namespace mirel
