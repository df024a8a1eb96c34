/*
 * Acts as its own data source and delegate, with m_dataList as the one source for sections, tiles,
 * titles and taps. Code that changes that list has to reload the grid afterwards, as
 * clearDataSource does. Headers are refilled whenever one is asked for, while the cord is built
 * once, in the last section's footer, and from then on only has its frames changed by scrolling.
 * Scroll events go to the cord first and then on to the refresh handling.
 */
#include "Main/Catalogue/CategoryCoverCollectionView.h"

#include "Kit/Core/Text.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/CollectionReusableView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/PatternView.h"
#include "Main/Catalogue/CategoryCoverCell.h"
#include "Main/Catalogue/CategoryDetailViewController.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Support/Common.h"
#include "Main/Template/FooterCord.h"

namespace mirel {

namespace {
// Reuse pools for the tiles, headers and footers. The first header and the last footer have pools
// of their own, so the footer that carries the cord is not handed out for a section in the middle.
const char* const kCoverCell = "categoryCoverCell";
const char* const kCoverHeader = "categoryCoverCollectionHeadViewHeader";
const char* const kCoverRefreshHeader = "categoryCoverCollectionRefreshViewHeader";
const char* const kCoverFooter = "categoryCoverCollectionHeadViewFooter";
const char* const kCoverLastFooter = "categoryCoverCollectionRefreshHeadViewFooter";
} // namespace

CategoryCoverCollectionView::CategoryCoverCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    initViews();
}

void CategoryCoverCollectionView::initViews()
{
    m_dataList.clear();
    useOwnDataSourceAndDelegate(this);
    setAlwaysBounceVertical(true);
    m_imgArrs = {"classification1.png", "classification2.png", "classification3.png", "classification4.png"};
    setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    registerClass(kCoverCell, [] { return std::make_shared<CategoryCoverCell>(kit::Rect {}); });
    using Flow = kit::CollectionViewFlowLayout;
    registerClassForSupplementaryView<kit::CollectionReusableView>(Flow::elementKindSectionHeader, kCoverHeader);
    registerClassForSupplementaryView<kit::CollectionReusableView>(Flow::elementKindSectionHeader, kCoverRefreshHeader);
    registerClassForSupplementaryView<kit::CollectionReusableView>(Flow::elementKindSectionFooter, kCoverFooter);
    registerClassForSupplementaryView<kit::CollectionReusableView>(Flow::elementKindSectionFooter, kCoverLastFooter);
    // On the grid itself, just above its content, so it is there before any section is.
    addRefreshHeader(*this);
}

void CategoryCoverCollectionView::backTopAction() { setContentOffset({0, 0}, true); }

void CategoryCoverCollectionView::clearDataSource()
{
    // Emptied before the reload, so the grid counts no sections and asks for no tiles.
    m_dataList.clear();
    reloadData();
}

// MARK: Data

std::size_t CategoryCoverCollectionView::numberOfSectionsInCollectionView(kit::CollectionView&) { return m_dataList.size(); }

std::size_t CategoryCoverCollectionView::numberOfItemsInSection(kit::CollectionView&, std::size_t section)
{
    // A section past the end counts as empty instead of reading outside the list.
    return section < m_dataList.size() ? m_dataList[section]->tagListArr.size() : 0;
}

std::shared_ptr<kit::CollectionViewCell> CategoryCoverCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    // The unchecked cast relies on kCoverCell being registered with CategoryCoverCell alone.
    auto cell = std::static_pointer_cast<CategoryCoverCell>(cv.dequeueReusableCell(kCoverCell, ip));
    const auto& tags = m_dataList.at(ip.section)->tagListArr;
    // A reused tile still holds the model of its earlier place, so this is written every time,
    // with null for a row past the end of the labels. The layout request that follows is what
    // brings the new model on screen.
    cell->setCoverModel(ip.row < tags.size() ? tags[ip.row] : nullptr);
    cell->setNeedsLayout();
    return cell;
}

std::shared_ptr<kit::CollectionReusableView> CategoryCoverCollectionView::viewForSupplementaryElementOfKind(kit::CollectionView& cv,
    const std::string& kind, const kit::IndexPath& ip)
{
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionHeader) {
        auto header = cv.dequeueReusableSupplementaryView(kind, ip.section == 0 ? kCoverRefreshHeader : kCoverHeader, ip);
        fillHeader(*header, ip.section);
        return header;
    }
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionFooter) {
        // Adding 1 on the left avoids size() - 1, which would wrap round on an empty list. With 3
        // sections, section 2 is the last.
        const bool last = ip.section + 1 == m_dataList.size();
        auto footer = cv.dequeueReusableSupplementaryView(kind, last ? kCoverLastFooter : kCoverFooter, ip);
        // m_startImgView doubles as the mark that the cord exists, so later requests for the last
        // footer build no second one.
        if (last && !m_startImgView)
            buildCord(*footer);
        return footer;
    }
    return nullptr;
}

// Takes the old titles off and builds new ones. The tags given to the new views are how the next
// call finds them again.
void CategoryCoverCollectionView::fillHeader(kit::View& header, std::size_t section)
{
    // A reused header sheds the title views of the section it showed before.
    for (std::int64_t tag : {iconTag, nameTag, lineTag})
        while (auto old = header.viewWithTag(tag))
            old->removeFromSuperview();
    // With no such section the header stays bare, as its old titles are already gone.
    if (section >= m_dataList.size())
        return;
    const double S = screenWidth();
    auto icon = std::make_shared<kit::ImageView>(kit::Rect {15, 15, 13, 13});
    // The four icons repeat: section 5 gets index 5 % 4 = 1, the second picture.
    icon->setImage(kit::Image::named(m_imgArrs[section % m_imgArrs.size()]));
    icon->setTag(iconTag);
    header.addSubview(icon);

    auto name = std::make_shared<kit::Label>(kit::Rect {icon->right() + 7, 15, S - 15, 13});
    name->setTextAlignment(kit::TextAlignment::Left);
    name->setTextColor(kit::Color::rgb255(150, 150, 150));
    name->setFont(kit::Font::system(13));
    name->setTag(nameTag);
    name->setText(m_dataList[section]->name);
    header.addSubview(name);

    // The name ends at 15 + 13 = 28, so the line runs from 34.5 to 36 and leaves 10 of the
    // header's 46 points free below it.
    auto line = std::make_shared<kit::View>(kit::Rect {15, name->bottom() + 6.5, S - 30, 1.5});
    line->setBackgroundColor(kit::Color::rgb255(224, 224, 224));
    line->setTag(lineTag);
    header.addSubview(line);
}

void CategoryCoverCollectionView::buildCord(kit::View& footer)
{
    // The pieces lie below the footer's own 10 points, past the end of the content: they show
    // only where the grid's bottom edge is below that end.
    const double W = frame().width();
    auto [start, end] = FooterCord::addEnds(footer, W);
    // Kept as members because stretchCord moves the end piece and resizes the line on later
    // scrolls.
    m_startImgView = std::move(start);
    m_endImgView = std::move(end);
    m_lineImgView = FooterCord::addPatternLine(footer, W, m_startImgView->bottom());
}

// Works in the footer's coordinates, where the content ends at 10 and the grid's bottom edge lies
// at o + 10. For a grid 600 high with 1000 of content, scrolled to 460, o is 600 - 540 = 60: the
// end piece gets its bottom at 70 and the line a height of 10. At 50 or less the line would have
// no height left.
void CategoryCoverCollectionView::stretchCord()
{
    if (!m_startImgView)
        return;
    // How far the grid's bottom edge lies below the end of the content.
    const double o = frame().height() - (contentSize().height - contentOffset().y);
    if (o <= 50)
        return; // the pieces keep their last places
    kit::Rect end = m_endImgView->frame();
    m_endImgView->setFrame({end.x(), o + 10 - end.height(), end.width(), end.height()});
    kit::Rect line = m_lineImgView->frame();
    m_lineImgView->setFrame({line.x(), m_startImgView->bottom(), line.width(), o - 50});
}

// MARK: Taps

void CategoryCoverCollectionView::didSelectItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    // Looks up the tile on screen. Its model is what the user tapped, so it goes before the list,
    // which serves only when there is no tile or the tile has no model.
    auto cell = std::dynamic_pointer_cast<CategoryCoverCell>(cv.cellForItemAtIndexPath(ip));
    auto model = cell ? cell->coverModel() : nullptr;
    if (!model && ip.section < m_dataList.size() && ip.row < m_dataList[ip.section]->tagListArr.size())
        model = m_dataList[ip.section]->tagListArr[ip.row];
    // The section is checked here too, because a tile can supply the model while the category id
    // still comes from the list.
    if (!model || ip.section >= m_dataList.size())
        return;
    openCategoryLabel(*this, m_dataList[ip.section]->categoryId, *model);
}

// MARK: Sizes

std::optional<kit::Size> CategoryCoverCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    // The 21 is the three gaps of 7 between four tiles. A screen 375 wide gives (375 - 43) / 4 =
    // 83, so a tile of 83 by 123.
    const double w = (screenWidth() - 22 - 21) / 4;
    return kit::Size {w, w + 40};
}

std::optional<double> CategoryCoverCollectionView::minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return 7;
}

std::optional<double> CategoryCoverCollectionView::minimumInteritemSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&,
    std::size_t)
{
    // Has to agree with the 21 taken off in sizeForItemAtIndexPath, or four tiles no longer fit as
    // worked out there.
    return 7;
}

std::optional<kit::Size> CategoryCoverCollectionView::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 46};
}

std::optional<kit::Size> CategoryCoverCollectionView::referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    // stretchCord counts on these 10 points when it places the end piece at o + 10.
    return kit::Size {screenWidth(), 10};
}

// MARK: Scrolling

void CategoryCoverCollectionView::scrollViewDidScroll(kit::ScrollView& sv)
{
    stretchCord();
    forwardDidScroll(sv);
}

void CategoryCoverCollectionView::scrollViewDidEndDragging(kit::ScrollView& sv, bool) { forwardDidEndDragging(sv); }

} // namespace mirel
