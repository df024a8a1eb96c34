#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Main/Model/CategoryHotModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class Button;
class Control;
class ImageView;
} // namespace kit

namespace mirel {

// One template of an animated grid: the still thumbnail, the animated thumbnail in the same
// place above it, and a play/stop button. Play fetches the animated thumbnail (from the image
// cache's memory at once, else decoded off the main thread from its disk or the network) and
// plays its decoded frames in place; stop goes back to the still. The playing state lives in the
// template (`isPlay`), so a cell that shows a playing template at a layout pass restarts it.
//
// A load belongs to the template it was started for: a result that arrives after the cell was
// given another template, or after stop, is dropped. An animated thumbnail of one frame shows as
// a still picture and counts as playing, so the stop button works on it.
class DynamicCollectionViewCell : public kit::CollectionViewCell {
public:
    explicit DynamicCollectionViewCell(const kit::Rect& frame);
    const char* className() const override { return "DynamicCollectionViewCell"; }

    void layoutSubviews() override;
    void playPicturesAction(kit::Control& sender);
    void downloadImage();
    void showGifImageViewPicturesWithImageURL(const std::string& url);

    // A tap: the template stops and the still thumbnail comes back.
    void stopPlaying();
    // While suspended (its grid hidden) the cell shows its still and plays nothing; the
    // template keeps its state and plays again when the suspension ends.
    void setPlaybackSuspended(bool suspended);
    bool isPlaybackSuspended() const { return m_suspended; }

    const std::shared_ptr<CategoryHotModel>& templateModel() const { return m_templateModel; }
    void setTemplateModel(std::shared_ptr<CategoryHotModel> model);
    std::int32_t curIndex() const { return m_curIndex; }
    void setCurIndex(std::int32_t index) { m_curIndex = index; }
    const std::shared_ptr<kit::ImageView>& showImgView() const { return m_showImgView; }
    const std::shared_ptr<kit::ImageView>& showGifImgView() const { return m_showGifImgView; }
    const std::shared_ptr<kit::Button>& playButton() const { return m_playButton; }
    // The decoded animation last loaded into this cell (its frames stay in memory with it).
    const kit::ImagePtr& frames() const { return m_frames; }
    // Whether the animated thumbnail is on screen and moving (or, for one frame, shown).
    bool isShowingAnimation() const;

private:
    void initViews();
    void showStill();

    std::shared_ptr<CategoryHotModel> m_templateModel;
    std::shared_ptr<kit::ImageView> m_showImgView;
    std::shared_ptr<kit::ImageView> m_showGifImgView;
    std::shared_ptr<kit::Button> m_playButton;
    kit::ImagePtr m_frames;
    // The template whose play was pressed and whose frames have not arrived yet.
    const CategoryHotModel* m_pendingFor = nullptr;
    std::int32_t m_curIndex = 0;
    bool m_suspended = false;
};

} // namespace mirel
