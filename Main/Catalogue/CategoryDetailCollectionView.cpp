/*
 * Shows the templates in m_dataList, which the owner fills and then reloads; the grid itself
 * requests no pages. It is its own data source and delegate, and passes events outward: scrolling
 * to a weakly held delegate, a drag past the end to the load-more action, a tap to openTemplate.
 * The owner also sets the top height, which has to be in place before a reload for the header to
 * have the right size.
 */
#include "Main/Catalogue/CategoryDetailCollectionView.h"

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/CollectionReusableView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Catalogue/CategoryDetailCell.h"
#include "Main/Model/TemplateModel.h"
#include "Main/Network/CategoryRequestNetwork.h"
#include "Main/Support/Common.h"
#include "Main/Template/TemplateOpening.h"

namespace mirel {

namespace {
const char* const kDetailCell = "categoryDetailCell";
const char* const kDetailHeader = "categoryDetailTopCollectionViewHeader";
const char* const kDetailFooter = "categoryDetailTopCollectionViewFooter";
} // namespace

CategoryDetailCollectionView::CategoryDetailCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    // Made before the grid becomes its own data source, because numberOfItemsInSection reads
    // through this pointer without a check.
    m_dataList = std::make_shared<DataList>();
    useOwnDataSourceAndDelegate(this);
    setAlwaysBounceVertical(true);
    setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    registerClass(kDetailCell, [] { return std::make_shared<CategoryDetailCell>(kit::Rect {}); });
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionHeader, kDetailHeader);
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionFooter, kDetailFooter);
}

void CategoryDetailCollectionView::backTopAction() { setContentOffset({0, 0}, true); }

std::size_t CategoryDetailCollectionView::numberOfItemsInSection(kit::CollectionView&, std::size_t) { return m_dataList->size(); }

std::shared_ptr<kit::CollectionViewCell> CategoryDetailCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::static_pointer_cast<CategoryDetailCell>(cv.dequeueReusableCell(kDetailCell, ip));
    // Written on every request, since a reused tile still holds the template of its earlier place.
    // Storing a model redraws nothing, hence the layout request after it.
    cell->setTemplateModel(dataListItem<TemplateModel>(*m_dataList, ip.row));
    cell->setNeedsLayout();
    return cell;
}

std::shared_ptr<kit::CollectionReusableView> CategoryDetailCollectionView::viewForSupplementaryElementOfKind(kit::CollectionView& cv,
    const std::string& kind, const kit::IndexPath& ip)
{
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionHeader)
        return cv.dequeueReusableSupplementaryView(kind, kDetailHeader, ip); // only keeps the rows below the owner's top bar
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionFooter) {
        auto footer = cv.dequeueReusableSupplementaryView(kind, kDetailFooter, ip);
        // The button is made at the first request for a footer and then reused. A view has one
        // superview at a time, so adding it to a newly handed out footer also takes it out of the
        // old one.
        if (!m_moreButton)
            makeFooter();
        if (m_moreButton->superview() != footer.get())
            footer->addSubview(m_moreButton);
        return footer;
    }
    return nullptr;
}

void CategoryDetailCollectionView::didSelectItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::dynamic_pointer_cast<CategoryDetailCell>(cv.cellForItemAtIndexPath(ip));
    // The model of the tile on screen goes first; the list serves when the tile is not there or is
    // still empty.
    auto model = cell && cell->templateModel() ? cell->templateModel() : dataListItem<TemplateModel>(*m_dataList, ip.row);
    if (!model)
        return;
    // The picture now in the tile, passed along to the opening; null when the tapped tile cannot
    // be found.
    kit::ImagePtr shown = cell ? cell->showImgView()->image() : nullptr;
    // Copied out so that the callback carries a plain number and not a reference to the model.
    const std::int64_t id = model->templateId;
    openTemplate(*this, *model, shown, [id] {
        // The click only counts on the server; its answer changes nothing here.
        CategoryRequestNetwork::categoryPostTemplateClickRequestNetworkWithTemplateId(id, [](bool, const ReplyResult&) {});
    });
}

std::optional<kit::Size> CategoryDetailCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    // The 30 matches the 15 point side insets that the owner gives the layout, and the 20 is two
    // gaps of 10. A screen 365 wide gives 315 / 3 = 105, so a tile of 105 by 120.
    const double w = (screenWidth() - 30 - 20) / 3;
    return kit::Size {w, w + 15};
}

std::optional<double> CategoryDetailCollectionView::minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return 10;
}

std::optional<double> CategoryDetailCollectionView::minimumInteritemSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&,
    std::size_t)
{
    // Two of these gaps are the 20 in sizeForItemAtIndexPath; change them together.
    return 10;
}

std::optional<kit::Size> CategoryDetailCollectionView::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    // The top height is 0 until the owner sets it, which leaves a header of 17. A bar of 126.5
    // makes it 143.5.
    return kit::Size {screenWidth(), m_topHeight + 17};
}

std::optional<kit::Size> CategoryDetailCollectionView::referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 60};
}

void CategoryDetailCollectionView::scrollViewDidScroll(kit::ScrollView&)
{
    // The delegate is held weakly, so a scroll after the page has gone tells nobody.
    if (auto delegate = m_scrollViewDelegate.lock())
        delegate->categoryScrollViewDidScroll(*this);
}

void CategoryDetailCollectionView::scrollViewDidEndDragging(kit::ScrollView& sv, bool)
{
    // Let go strictly past the end of the content: ask the owner for more.
    if (overreach(sv) > 0)
        loadMoreAction();
}

} // namespace mirel
