#pragma once

#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Kit/UI/Lists/IndexPath.h"
#include "Main/Model/PictureContentModel.h"

#include <memory>

namespace kit {
class ImageView;
} // namespace kit

namespace mirel {

// Told that a tile's delete badge was tapped.
class PublishCollectionViewCellDelegate {
public:
    virtual ~PublishCollectionViewCellDelegate() = default;
    virtual void collectionViewCellDidSelectItemAtIndexPath(const kit::IndexPath& indexPath) = 0;
};

// A tile of the new-post picture grid: the picture fitted into a square, and a delete badge in
// its top right corner on a chosen picture (not on the add tile).
class PublishCollectionViewCell : public kit::CollectionViewCell {
public:
    static constexpr const char* reuseIdentifier = "publishCollectionViewCell";

    explicit PublishCollectionViewCell(const kit::Rect& frame);
    const char* className() const override { return "PublishCollectionViewCell"; }

    const std::shared_ptr<kit::ImageView>& imgView() const { return m_imgView; }
    const std::shared_ptr<kit::ImageView>& deleteImgView() const { return m_deleteImgView; }
    kit::IndexPath cellIndexPath;
    std::weak_ptr<PublishCollectionViewCellDelegate> delegate;
    // Setting the model only stores it; the tile shows it in its layout pass.
    std::shared_ptr<PictureContentModel> pictureContentModel;

    void deleteTapped();
    void layoutSubviews() override;

private:
    std::shared_ptr<kit::ImageView> m_imgView;
    std::shared_ptr<kit::ImageView> m_deleteImgView;
};

} // namespace mirel
