#pragma once

#include "Kit/UI/Lists/CollectionView.h"
#include "Main/Model/CategoryTopModel.h"
#include "Main/Model/ModelList.h"

#include <memory>

namespace mirel {

class TopCollectionView;

// Told which filter of the strip was tapped.
class TopCollectionViewDelegate {
public:
    virtual ~TopCollectionViewDelegate() = default;
    virtual void topCollectionView(TopCollectionView& strip, const kit::IndexPath& indexPath) = 0;
};

// The filter strip of a label's page: the filters as pills that flow left to right and wrap into
// rows, one of them chosen. A tap tells the delegate first, then moves the choice to the tapped
// filter.
class TopCollectionView : public kit::CollectionView,
                          public kit::CollectionViewDataSource,
                          public kit::CollectionViewDelegateFlowLayout {
public:
    TopCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "TopCollectionView"; }

    ModelList<CategoryTopModel>& dataList() { return m_dataList; }
    void setSelectDelegate(std::weak_ptr<TopCollectionViewDelegate> delegate) { m_selectDelegate = std::move(delegate); }

    using kit::CollectionView::numberOfItemsInSection; // the count the strip shows, next to the data source answer
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t section) override;
    using kit::CollectionView::cellForItemAtIndexPath; // the cell shown at a path, next to the data source answer
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;

private:
    ModelList<CategoryTopModel> m_dataList;
    std::weak_ptr<TopCollectionViewDelegate> m_selectDelegate;
};

} // namespace mirel
