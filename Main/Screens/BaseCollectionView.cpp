#include "Main/Screens/BaseCollectionView.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Support/Common.h"

namespace mirel {

namespace {
const char* const kCell = "homeCollectionViewCell";
const char* const kHeader = "collectionHeadViewHeader";
const char* const kFooter = "collectionHeadViewFooter";
} // namespace

BaseCollectionView::BaseCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    initViews();
}

BaseCollectionView::~BaseCollectionView() = default;

void BaseCollectionView::awakeFromNib()
{
    kit::CollectionView::awakeFromNib();
    initViews();
}

void BaseCollectionView::initViews()
{
    useOwnDataSourceAndDelegate(this);
    m_dataList = std::make_shared<DataList>();
}

// MARK: Supplementary views: the refresh header and the footer live in them

std::shared_ptr<kit::CollectionReusableView> BaseCollectionView::viewForSupplementaryElementOfKind(kit::CollectionView& cv,
    const std::string& kind, const kit::IndexPath& ip)
{
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionHeader) {
        m_headView = cv.dequeueReusableSupplementaryView(kind, kHeader, ip);
        if (!m_refreshHeaderView) {
            // The refresh header follows its view's width, and a new view has none until the grid
            // places it: given its place first, so the header does not grow by the whole width
            // then (its arrow and spinner stood at the grid's right edge, half cut off).
            if (auto placed = cv.collectionViewLayout()->layoutAttributesForSupplementaryViewOfKind(kind, ip))
                m_headView->setFrame(placed->frame);
            addRefreshHeader(*m_headView);
        }
        return m_headView;
    }
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionFooter) {
        m_footView = cv.dequeueReusableSupplementaryView(kind, kFooter, ip);
        if (!m_moreButton) {
            makeFooter();
            m_footView->addSubview(m_moreButton);
        }
        return m_footView;
    }
    return m_headView;
}

std::optional<kit::Size> BaseCollectionView::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 1};
}

std::optional<kit::Size> BaseCollectionView::referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 1};
}

void BaseCollectionView::endWithNoMoreContent()
{
    doneLoadingTableViewData();
    endPaging();
    setIsPullDownComplete(true);
}

void BaseCollectionView::backTopAction() { setContentOffset({0, 0}, true); }

// MARK: Data and scrolling

std::size_t BaseCollectionView::numberOfItemsInSection(kit::CollectionView&, std::size_t) { return m_dataList->size(); }

std::shared_ptr<kit::CollectionViewCell> BaseCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    return cv.dequeueReusableCell(kCell, ip);
}

void BaseCollectionView::scrollViewDidScroll(kit::ScrollView& sv)
{
    forwardDidScroll(sv);
    runListBlock(*this, m_pullingBlock);
}

void BaseCollectionView::scrollViewDidEndDragging(kit::ScrollView& sv, bool)
{
    forwardDidEndDragging(sv);
    // Let go strictly past the end of the content: load the next page.
    if (overreach(sv) > 0)
        loadMoreAction();
}

} // namespace mirel
