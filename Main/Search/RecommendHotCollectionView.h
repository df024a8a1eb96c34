#pragma once

#include "Kit/UI/Lists/CollectionView.h"
#include "Main/Model/CategoryHotModel.h"
#include "Main/Model/ModelList.h"

#include <memory>

namespace mirel {

class RecommendHotCollectionView;

// Told of a tapped hottest template.
class RecommendHotCollectionViewDelegate {
public:
    virtual ~RecommendHotCollectionViewDelegate() = default;
    virtual void recommendHotcCollectionView(RecommendHotCollectionView& collectionView, const kit::IndexPath& indexPath) = 0;
};

// The hottest strip of the search screen: at most three templates, thumbnails with titles, three
// to a row, 15 above the row and 10 under it. Taps go to the event delegate.
class RecommendHotCollectionView : public kit::CollectionView,
                                   public kit::CollectionViewDataSource,
                                   public kit::CollectionViewDelegateFlowLayout {
public:
    RecommendHotCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "RecommendHotCollectionView"; }

    ModelList<CategoryHotModel>& dataList() { return m_dataList; }
    void setEventDelegate(std::weak_ptr<RecommendHotCollectionViewDelegate> delegate) { m_eventDelegate = std::move(delegate); }

    // The side of a thumbnail: (W - 30 - 32) / 3.
    static double itemWidth();

    using kit::CollectionView::numberOfItemsInSection;
    using kit::CollectionView::cellForItemAtIndexPath;
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t) override { return m_dataList.size(); }
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override
    {
        return 1;
    }
    // With the side insets of 10, three thumbnails fill the row with two gaps of 21; the row is
    // the section's last, which keeps the smallest gap rather than spreading the room.
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override
    {
        return 21;
    }
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;

private:
    ModelList<CategoryHotModel> m_dataList;
    std::weak_ptr<RecommendHotCollectionViewDelegate> m_eventDelegate;
};

} // namespace mirel
