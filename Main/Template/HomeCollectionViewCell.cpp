#include "Main/Template/HomeCollectionViewCell.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Main/Support/Common.h"
#include "Main/Template/TemplateThumb.h"

namespace mirel {

HomeCollectionViewCell::HomeCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    initViews();
}

void HomeCollectionViewCell::initViews()
{
    const double c = frame().width();
    m_showImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, c, c});
    m_showImgView->setBorderWidth(1);
    m_showImgView->setBorderColor(kit::Color::rgb255(212, 212, 212));
    contentView()->addSubview(m_showImgView);

    m_hotImgView = std::make_shared<kit::ImageView>(kit::Rect {-1.5, -1.5, 34, 34});
    m_hotImgView->setImage(kit::Image::named("hot.png"));
    addSubview(m_hotImgView);

    m_playButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 23, 23});
    m_playButton->setImage(kit::Image::named("play.png"), kit::ControlStateNormal);
    m_playButton->setImage(kit::Image::named("stop.png"), kit::ControlStateSelected);
    m_playButton->addTarget(this, kit::TouchUpInside, [this](kit::Control& sender) { playPicturesAction(sender); });
    contentView()->addSubview(m_playButton);
}

void HomeCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    const double c = bounds().width();
    m_showImgView->setFrame({0, 0, c, c});
    if (!m_templateModel)
        return;
    const TemplateModel& m = *m_templateModel;
    m_playButton->setHidden(!m.is_gif);
    kit::Rect b = m_playButton->frame();
    m_playButton->setFrame({(c - b.width()) / 2, m_showImgView->bottom() - b.height() - 5, b.width(), b.height()});
    m_hotImgView->setHidden(!m.is_hot);
    if (m.isPlay) {
        m_playButton->setSelected(true);
        // A layout pass of a tile already playing this template changes nothing.
        if (!isShowingAnimation())
            loadAnimated();
    } else {
        m_playButton->setSelected(false);
        m_animation.reset();
        loadStill();
    }
}

void HomeCollectionViewCell::playPicturesAction(kit::Control& sender)
{
    if (!m_templateModel)
        return;
    if (sender.isSelected()) {
        m_templateModel->isPlay = false;
        m_animation.reset();
        loadStill();
    } else {
        m_templateModel->isPlay = true;
        loadAnimated();
    }
    sender.setSelected(!sender.isSelected());
}

bool HomeCollectionViewCell::isShowingAnimation() const
{
    return m_animation && m_animationFor == m_templateModel.get() && m_showImgView->image() == m_animation;
}

void HomeCollectionViewCell::loadStill()
{
    loadTemplateThumb(*m_showImgView, m_templateModel->thumb, stillShowing(this, &HomeCollectionViewCell::m_templateModel));
}

void HomeCollectionViewCell::loadAnimated()
{
    std::weak_ptr<HomeCollectionViewCell> weak = kit::weakFrom(this);
    std::weak_ptr<TemplateModel> forModel = m_templateModel;
    m_showImgView->setDecodesForItsSize(true);
    m_showImgView->setImageWithUrl(picBaseURL() + m_templateModel->gif_thumb, kit::Image::named("loading.png"),
        [weak, forModel](const kit::ImageDownloadResult& result) {
            auto self = weak.lock();
            auto model = forModel.lock();
            // A late load for a template the tile no longer shows, or one stopped meanwhile,
            // neither shows its frames nor marks anything as playing.
            if (!self || !model || self->m_templateModel != model || !model->isPlay || result.cancelled)
                return;
            if (!result.image) {
                self->m_showImgView->setImage(kit::Image::named("loading2.png"));
                return;
            }
            // The view holds the decoded picture already: an animated one plays its frames by
            // itself while the tile is in a window (no copy of any frame), and one of a single
            // frame stands still with the button left on stop, so a tap still stops it.
            self->m_animation = result.image;
            self->m_animationFor = model.get();
        });
}

} // namespace mirel
