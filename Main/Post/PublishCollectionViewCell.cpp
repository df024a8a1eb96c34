/*
 * Draws a square picture with a 17-point delete badge in its top right corner, and refills both
 * from pictureContentModel in each layout pass. A tap on the badge goes through deleteTapped to
 * the weakly held delegate, carrying the cellIndexPath stored in the tile.
 */
#include "Main/Post/PublishCollectionViewCell.h"

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"

namespace mirel {

PublishCollectionViewCell::PublishCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    setBackgroundColor(kit::Color::white());
    m_imgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, frame.width(), frame.width()});
    m_imgView->setUserInteractionEnabled(true);
    m_imgView->setImage(kit::Image::named("example.png"));
    m_imgView->setContentMode(kit::ContentMode::ScaleAspectFit);
    contentView()->addSubview(m_imgView);

    m_deleteImgView = std::make_shared<kit::ImageView>(kit::Rect {frame.width() - 17, 0, 17, 17});
    m_deleteImgView->setImage(kit::Image::named("shuru_delete.png"));
    m_deleteImgView->setUserInteractionEnabled(true);
    m_deleteImgView->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { deleteTapped(); }));
    contentView()->addSubview(m_deleteImgView);
}

void PublishCollectionViewCell::deleteTapped()
{
    // The path sent is the one last stored here, so it has to be updated when the tile's position
    // changes. Once the delegate is gone, a tap does nothing.
    if (auto grid = delegate.lock())
        grid->collectionViewCellDidSelectItemAtIndexPath(cellIndexPath);
}

void PublishCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    const double side = bounds().width();
    m_imgView->setFrame({0, 0, side, side});
    m_deleteImgView->setFrame({side - 17, 0, 17, 17});
    // A missing model clears the picture and hides the badge, so a reused tile keeps nothing of
    // its earlier item.
    m_imgView->setImage(pictureContentModel ? pictureContentModel->img : nullptr);
    m_deleteImgView->setHidden(!(pictureContentModel && pictureContentModel->isShowDelete));
}

} // namespace mirel
