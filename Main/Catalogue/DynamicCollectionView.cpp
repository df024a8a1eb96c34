/*
 * Acts as data source and layout delegate for its own grid, whose entries come from `dataList`.
 * Each cell is handed its model, its row and the grid's hidden state, and then draws itself at its
 * next layout. Playback state lives in the model's `isPlay`, so it outlasts cell reuse. A tap
 * passes the model and its still picture on, together with a callback that ends playback.
 */
#include "Main/Catalogue/DynamicCollectionView.h"

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/CollectionReusableView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Catalogue/DynamicCollectionViewCell.h"
#include "Main/Catalogue/HotTemplateOpening.h"
#include "Main/Support/Common.h"

namespace mirel {

namespace {
const char* const kDynamicCell = "dynamicCollectionViewCell";
const char* const kDynamicHeader = "dynamicCollectionViewHeader";
const char* const kDynamicFooter = "dynamicCollectionViewFooter";
} // namespace

DynamicCollectionView::DynamicCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : BaseCollectionView(frame, std::move(layout))
{
    setAlwaysBounceVertical(true);
    registerClass<DynamicCollectionViewCell>(kDynamicCell);
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionHeader, kDynamicHeader);
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionFooter, kDynamicFooter);
    setBackgroundColor(kit::Color::clear());
}

// Reaches only the cells visible now; one dequeued later picks up the state in
// `cellForItemAtIndexPath`. Suspending leaves `isPlay` set, so a playing template resumes once the
// grid is shown, while a play press still waiting for its frames is dropped.
void DynamicCollectionView::setHidden(bool hidden)
{
    BaseCollectionView::setHidden(hidden);
    for (auto& cell : visibleCells()) {
        if (auto dynamic = std::dynamic_pointer_cast<DynamicCollectionViewCell>(cell))
            dynamic->setPlaybackSuspended(hidden);
    }
}

std::shared_ptr<kit::CollectionViewCell> DynamicCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::static_pointer_cast<DynamicCollectionViewCell>(cv.dequeueReusableCell(kDynamicCell, ip));
    cell->setTemplateModel(dataListItem<CategoryHotModel>(*dataList(), ip.row));
    cell->setCurIndex(static_cast<std::int32_t>(ip.row));
    cell->setPlaybackSuspended(isHidden());
    // Setting the model does not request a layout, and `setPlaybackSuspended` returns early when
    // its value is unchanged. Without this line a reused cell could keep the previous template's
    // picture and button.
    cell->setNeedsLayout();
    return cell;
}

std::shared_ptr<kit::CollectionReusableView> DynamicCollectionView::viewForSupplementaryElementOfKind(kit::CollectionView& cv,
    const std::string& kind, const kit::IndexPath& ip)
{
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionHeader) {
        auto header = cv.dequeueReusableSupplementaryView(kind, kDynamicHeader, ip);
        // Headers are dequeued repeatedly, but the refresh view is added just once, to the first
        // of them.
        if (!m_refreshHeaderView)
            addRefreshHeader(*header);
        return header;
    }
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionFooter) {
        auto footer = cv.dequeueReusableSupplementaryView(kind, kDynamicFooter, ip);
        // The footer button lives in the first footer view it was built in.
        if (!m_moreButton) {
            makeFooter();
            footer->addSubview(m_moreButton);
        }
        return footer;
    }
    return nullptr;
}

std::optional<kit::Size> DynamicCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    // Three cells plus 62 points of margins and gaps fill the width: at a screen width of 362, w
    // is (362 - 62) / 3 = 100 and the cell is 100 by 115. The cell's picture is a square of side
    // w, which leaves 15 points below it.
    const double w = (screenWidth() - 30 - 32) / 3;
    return kit::Size {w, w + 15};
}

std::optional<double> DynamicCollectionView::minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return 1;
}

std::optional<kit::Size> DynamicCollectionView::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 15};
}

std::optional<kit::Size> DynamicCollectionView::referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 60};
}

void DynamicCollectionView::scrollViewDidScroll(kit::ScrollView& sv) { forwardDidScroll(sv); }

void DynamicCollectionView::didSelectItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::dynamic_pointer_cast<DynamicCollectionViewCell>(cv.cellForItemAtIndexPath(ip));
    // With no cell at this path, the model comes from the list by row and the still stays null.
    auto model = cell ? cell->templateModel() : dataListItem<CategoryHotModel>(*dataList(), ip.row);
    if (!model)
        return;
    // The maker gets the still thumbnail, never the animation.
    kit::ImagePtr still = cell ? cell->showImgView()->image() : nullptr;
    // The callback captures locals by reference, so it may run only during this call. Going
    // through the cell also clears a pending play and resets the button; without a cell, clearing
    // the flag is enough for the next layout to show the still.
    openHotTemplate(*this, *model, still, [&] {
        if (cell)
            cell->stopPlaying();
        else
            model->isPlay = false;
    });
}

} // namespace mirel
