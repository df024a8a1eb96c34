#pragma once

#include "Kit/UI/Lists/CollectionView.h"
#include "Main/Model/HotSearchModel.h"
#include "Main/Model/ModelList.h"

#include <memory>

namespace mirel {

class HotSearchCollectionView;

// Told of a tapped hot word; the page hands itself, so the word is looked up on the page that
// was tapped, whatever the pages' scroll offset says at that moment.
class HotSearchCollectionViewDelegate {
public:
    virtual ~HotSearchCollectionViewDelegate() = default;
    virtual void hotSearchCollectionViewCurrentSelectedItemAtIndexPath(HotSearchCollectionView& page, const kit::IndexPath& indexPath) = 0;
};

// One page of at most 12 hot words, placed by HotSearchCollectionViewFlowLayout. It only reports
// taps; the search and its usage events are the screen's.
class HotSearchCollectionView : public kit::CollectionView,
                                public kit::CollectionViewDataSource,
                                public kit::CollectionViewDelegateFlowLayout {
public:
    HotSearchCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "HotSearchCollectionView"; }

    ModelList<HotSearchModel>& dataList() { return m_dataList; }
    void setHotSearchDelegate(std::weak_ptr<HotSearchCollectionViewDelegate> delegate) { m_hotSearchDelegate = std::move(delegate); }

    using kit::CollectionView::numberOfItemsInSection;
    using kit::CollectionView::cellForItemAtIndexPath;
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t) override { return m_dataList.size(); }
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;

private:
    ModelList<HotSearchModel> m_dataList;
    std::weak_ptr<HotSearchCollectionViewDelegate> m_hotSearchDelegate;
};

} // namespace mirel
