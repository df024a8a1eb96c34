#pragma once

#include "Main/Screens/BaseCollectionView.h"

#include <memory>

namespace mirel {

// A grid of animated templates: three to a row, each with its play/stop button, the
// pull-to-refresh header, and a footer that loads the next page when a drag ends past the end
// of the list ("正在加载", then "没有更多内容了" once the owner says no more came). A tap stops
// the template's animation and opens the caption maker on it. The owning screen fills
// `dataList` with CategoryHotModel entries and keeps both guard flags.
//
// Only cells on screen play: cells scrolled away leave the window and stop, and a hidden grid
// suspends the cells it still shows until it is shown again.
class DynamicCollectionView : public BaseCollectionView {
public:
    DynamicCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "DynamicCollectionView"; }

    void setHidden(bool hidden) override;

    using kit::CollectionView::cellForItemAtIndexPath; // the cell shown at a path, next to the data source answer
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElementOfKind(kit::CollectionView&, const std::string& kind,
        const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
};

} // namespace mirel
