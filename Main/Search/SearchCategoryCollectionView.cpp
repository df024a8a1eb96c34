/*
 * Serves the category grid from m_dataList, in which a section is a category and a row one of its
 * labels. The view is its own data source and delegate: it fills tiles and headers, gives the
 * sizes the flow layout asks for, and passes a tapped label with its category's id to
 * openCategoryLabel. Indexes are checked against the list first, so a path past the end gives an
 * empty tile or title, or no action.
 */
#include "Main/Search/SearchCategoryCollectionView.h"

#include "Kit/Core/Text.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/CollectionReusableView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Catalogue/CategoryDetailViewController.h"
#include "Main/Model/CategoryCoverModel.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Search/SearchCategoryCell.h"
#include "Main/Support/Common.h"

namespace mirel {

namespace {
const char* const kCategoryCell = "searchCategoryCell";
const char* const kCategoryHeader = "searchCategoryCollectionHeaderView";
const char* const kCategoryFooter = "searchCategoryCollectionFooter";
} // namespace

const std::array<const char*, 4> SearchCategoryCollectionView::imgArrs {"search_s1.png", "search_s2.png", "search_s3.png", "search_s4.png"};

SearchCategoryCollectionView::SearchCategoryCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    useOwnDataSourceAndDelegate(this);
    setAlwaysBounceVertical(true);
    setBackgroundColor(kit::Color::white());
    registerClass<SearchCategoryCell>(kCategoryCell);
    // Headers and footers are plain reusable views; a header gets its content in
    // viewForSupplementaryElementOfKind.
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionHeader, kCategoryHeader);
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionFooter, kCategoryFooter);
}

std::size_t SearchCategoryCollectionView::numberOfItemsInSection(kit::CollectionView&, std::size_t section)
{
    return section < m_dataList.size() ? m_dataList[section]->tagListArr.size() : 0;
}

std::shared_ptr<kit::CollectionViewCell> SearchCategoryCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::static_pointer_cast<SearchCategoryCell>(cv.dequeueReusableCell(kCategoryCell, ip));
    std::shared_ptr<CategoryCoverModel> label;
    // A path outside the list leaves the label null, and the cell then shows an empty title
    // instead of its previous one.
    if (ip.section < m_dataList.size() && ip.row < m_dataList[ip.section]->tagListArr.size())
        label = m_dataList[ip.section]->tagListArr[ip.row];
    cell->setCoverModel(label);
    // This is the row within the section, so the separators start afresh under each header.
    cell->setRowIndex(static_cast<std::uint32_t>(ip.row));
    cell->setNeedsLayout();
    return cell;
}

std::shared_ptr<kit::CollectionReusableView> SearchCategoryCollectionView::viewForSupplementaryElementOfKind(kit::CollectionView& cv,
    const std::string& kind, const kit::IndexPath& ip)
{
    // The footer gets no content, so it needs none of the clearing below.
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionFooter)
        return cv.dequeueReusableSupplementaryView(kind, kCategoryFooter, ip);
    if (kind != kit::CollectionViewFlowLayout::elementKindSectionHeader)
        return nullptr;
    auto header = cv.dequeueReusableSupplementaryView(kind, kCategoryHeader, ip);
    // A reused header still holds what it showed for another section.
    for (std::int64_t tag : {headerIconTag, headerLineTag, headerTitleTag})
        while (auto old = header->viewWithTag(tag))
            old->removeFromSuperview();
    const double W = screenWidth();
    auto icon = std::make_shared<kit::ImageView>(kit::Rect {15, 10, 18, 18});
    // The four icons repeat: section 5 takes 5 % 4 = 1, the second one.
    icon->setImage(kit::Image::named(imgArrs[ip.section % imgArrs.size()]));
    // The tags are how the clearing loop above finds these views when the header is reused; a view
    // added without one would pile up.
    icon->setTag(headerIconTag);
    header->addSubview(icon);
    auto title = std::make_shared<kit::Label>(kit::Rect {icon->right() + 7, 13, W - 15, 12});
    title->setTextAlignment(kit::TextAlignment::Left);
    title->setTextColor(kit::Color::rgb255(153, 153, 153));
    title->setFont(kit::Font::system(12));
    title->setTag(headerTitleTag);
    title->setText(ip.section < m_dataList.size() ? m_dataList[ip.section]->name : std::string());
    header->addSubview(title);
    // 37.5 plus 0.5 reaches the 38 that referenceSizeForHeaderInSection gives, so the line closes
    // the header.
    auto line = std::make_shared<kit::View>(kit::Rect {0, 37.5, W, 0.5});
    line->setBackgroundColor(kit::Color::rgb255(199, 199, 199));
    line->setTag(headerLineTag);
    header->addSubview(line);
    return header;
}

void SearchCategoryCollectionView::didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& ip)
{
    if (ip.section >= m_dataList.size() || ip.row >= m_dataList[ip.section]->tagListArr.size())
        return;
    const CategoryPageModel& category = *m_dataList[ip.section];
    const CategoryCoverModel& label = *category.tagListArr[ip.row];
    openCategoryLabel(*this, category.categoryId, label);
}

std::optional<kit::Size> SearchCategoryCollectionView::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 38};
}

std::optional<kit::Size> SearchCategoryCollectionView::referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    // Next to no height, so that one category follows the other almost without a gap.
    return kit::Size {screenWidth(), 0.1};
}

std::optional<kit::Size> SearchCategoryCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    // At width 320 a tile is 80 wide. A category with five labels fills two rows and takes 38 + 2
    // * 40 + 0.1 = 118.1 in height, header and footer included.
    return kit::Size {screenWidth() / 4, 40};
}

} // namespace mirel
