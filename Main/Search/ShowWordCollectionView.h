#pragma once

#include "Kit/UI/Lists/CollectionView.h"

#include <memory>
#include <string>
#include <vector>

namespace mirel {

class ShowWordCollectionView;

// Told of a tapped history word; the view hands itself so the word is the one it shows.
class ShowWordCollectionViewDelegate {
public:
    virtual ~ShowWordCollectionViewDelegate() = default;
    virtual void showWordCollectionViewCurrentSelectedItemAtIndexPath(ShowWordCollectionView& view, const kit::IndexPath& indexPath) = 0;
};

// The search history as a wrapping run of words, each as wide as it measures in the 14-point
// font plus 10 (at most the screen's width), in rows of 40. A tap sends the history usage event
// with the word and tells the delegate.
class ShowWordCollectionView : public kit::CollectionView,
                               public kit::CollectionViewDataSource,
                               public kit::CollectionViewDelegateFlowLayout {
public:
    ShowWordCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "ShowWordCollectionView"; }

    std::vector<std::string>& dataList() { return m_dataList; }
    void setShowDelegate(std::weak_ptr<ShowWordCollectionViewDelegate> delegate) { m_showDelegate = std::move(delegate); }

    using kit::CollectionView::numberOfItemsInSection;
    using kit::CollectionView::cellForItemAtIndexPath;
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t) override { return m_dataList.size(); }
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override
    {
        return 0;
    }
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath& indexPath) override;

private:
    std::vector<std::string> m_dataList;
    std::weak_ptr<ShowWordCollectionViewDelegate> m_showDelegate;
};

} // namespace mirel
