#include "Main/Catalogue/DynamicCollectionViewCell.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Main/Support/Common.h"
#include "Main/Template/TemplateThumb.h"

namespace mirel {

DynamicCollectionViewCell::DynamicCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    initViews();
}

void DynamicCollectionViewCell::initViews()
{
    const double c = frame().width();
    for (auto* view : {&m_showImgView, &m_showGifImgView}) {
        *view = std::make_shared<kit::ImageView>(kit::Rect {0, 0, c, c});
        (*view)->setBorderWidth(1);
        (*view)->setBorderColor(kit::Color::rgb255(212, 212, 212));
        (*view)->setImage(kit::Image::named("example.png"));
        contentView()->addSubview(*view);
    }
    m_showGifImgView->setHidden(true);

    m_playButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 23, 23});
    m_playButton->setImage(kit::Image::named("play.png"), kit::ControlStateNormal);
    m_playButton->setImage(kit::Image::named("stop.png"), kit::ControlStateSelected);
    m_playButton->addTarget(this, kit::TouchUpInside, [this](kit::Control& sender) { playPicturesAction(sender); });
    contentView()->addSubview(m_playButton);
}

void DynamicCollectionViewCell::setTemplateModel(std::shared_ptr<CategoryHotModel> model)
{
    if (model != m_templateModel)
        m_pendingFor = nullptr;
    m_templateModel = std::move(model);
}

void DynamicCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    const double c = bounds().width();
    m_showImgView->setFrame({0, 0, c, c});
    m_showGifImgView->setFrame({0, 0, c, c});
    const kit::Rect b = m_playButton->frame();
    m_playButton->setFrame({(c - b.width()) / 2, m_showImgView->bottom() - b.height() - 5, b.width(), b.height()});
    if (!m_templateModel)
        return;

    loadTemplateThumb(*m_showImgView, m_templateModel->thumb, stillShowing(this, &DynamicCollectionViewCell::m_templateModel));

    if (m_templateModel->isPlay && !m_suspended) {
        m_showImgView->setHidden(true);
        m_showGifImgView->setHidden(false);
        downloadImage();
        m_playButton->setSelected(true);
    } else if (m_pendingFor == m_templateModel.get() && !m_suspended) {
        // Play was pressed and the frames are on their way: the still stays under the stop button.
        m_playButton->setSelected(true);
    } else {
        showStill();
        m_playButton->setSelected(m_templateModel->isPlay);
    }
}

void DynamicCollectionViewCell::showStill()
{
    // Dropping the picture from the view (not only hiding it) stops its clock; the frames stay
    // in `m_frames` and in the image cache.
    m_showGifImgView->cancelImageLoad();
    m_showGifImgView->stopAnimating();
    m_showGifImgView->setImage(nullptr);
    m_showGifImgView->setHidden(true);
    m_showImgView->setHidden(false);
}

void DynamicCollectionViewCell::playPicturesAction(kit::Control& sender)
{
    if (!m_templateModel)
        return;
    if (sender.isSelected()) {
        m_pendingFor = nullptr;
        showStill();
        m_templateModel->isPlay = false;
    } else {
        m_pendingFor = m_templateModel.get();
        downloadImage();
    }
    // The stop picture shows at once after play, before any frame has arrived.
    sender.setSelected(!sender.isSelected());
}

void DynamicCollectionViewCell::downloadImage()
{
    if (!m_templateModel)
        return;
    // The image view's own load answers from the cache's memory at once, decodes a copy on disk
    // off the main thread, and only otherwise goes to the network.
    showGifImageViewPicturesWithImageURL(picBaseURL() + m_templateModel->gif_thumb);
}

void DynamicCollectionViewCell::showGifImageViewPicturesWithImageURL(const std::string& url)
{
    std::weak_ptr<DynamicCollectionViewCell> weak = kit::weakFrom(this);
    std::weak_ptr<CategoryHotModel> forModel = m_templateModel;
    m_showGifImgView->setDecodesForItsSize(true);
    m_showGifImgView->setImageWithUrl(url, kit::Image::named("loading.png"), [weak, forModel](const kit::ImageDownloadResult& result) {
        auto self = weak.lock();
        auto model = forModel.lock();
        // A result for a template this cell no longer shows, or one stopped meanwhile, neither
        // shows its frames nor marks anything as playing.
        if (!self || !model || result.cancelled || self->m_templateModel != model)
            return;
        if (!model->isPlay && self->m_pendingFor != model.get())
            return;
        if (!result.image) {
            self->m_showGifImgView->setImage(kit::Image::named("loading2.png"));
            return;
        }
        self->m_pendingFor = nullptr;
        self->m_frames = result.image;
        model->isPlay = true;
        if (self->m_suspended) {
            self->showStill();
            return;
        }
        // The view already holds the picture: an animated one plays its frames by itself, on the
        // clock, while the cell is in a window; one of a single frame stands still.
        self->m_showImgView->setHidden(true);
        self->m_showGifImgView->setHidden(false);
    });
}

void DynamicCollectionViewCell::stopPlaying()
{
    if (m_templateModel)
        m_templateModel->isPlay = false;
    m_pendingFor = nullptr;
    showStill();
    m_playButton->setSelected(false);
    setNeedsLayout();
}

void DynamicCollectionViewCell::setPlaybackSuspended(bool suspended)
{
    if (m_suspended == suspended)
        return;
    m_suspended = suspended;
    if (suspended) {
        m_pendingFor = nullptr;
        showStill();
    }
    setNeedsLayout();
}

bool DynamicCollectionViewCell::isShowingAnimation() const
{
    const auto& image = m_showGifImgView->image();
    return !m_showGifImgView->isHidden() && image && image == m_frames;
}

} // namespace mirel
