/*
 * Draws the updates as a sectioned grid that is its own data source and delegate. Counts, tiles,
 * headers and sizes are read from the list and announcement held at that moment, so whoever
 * changes either has to reload the grid. Header height and header contents are worked out in
 * separate methods that must agree: referenceSizeForHeaderInSection reserves the room that
 * fillAnnouncement and addBatchBar fill. The announcement panel and the bottom decoration are
 * created once, on first need, and kept as members, while a batch bar is built anew each time a
 * header is requested.
 */
#include "Main/Catalogue/NewTemplateCollectionView.h"

#include "Kit/Core/Text.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/CollectionReusableView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Views/PatternView.h"
#include "Main/Catalogue/NewCollectionViewCell.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Template/FooterCord.h"
#include "Main/Template/TemplateOpening.h"

#include <algorithm>

namespace mirel {

namespace {
// The first header and the last footer have reuse identifiers of their own. Views carrying the
// announcement panel or the decoration are therefore not handed to the sections between, which
// would show them in the wrong place.
const char* const kNewFirstHeader = "categoryNewCollectionRefreshViewHeader";
const char* const kNewHeader = "categoryNewCollectionHeadViewHeader";
const char* const kNewLastFooter = "categoryNewCollectionHeadViewRefreshFooter";
const char* const kNewFooter = "categoryNewCollectionHeadViewFooter";
} // namespace

NewTemplateCollectionView::NewTemplateCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    useOwnDataSourceAndDelegate(this);
    setAlwaysBounceVertical(true);
    setBackgroundColor(kit::Color::white());
    // cellForItemAtIndexPath casts what it dequeues under this identifier with
    // static_pointer_cast, so the class made here and the class named there must change together.
    registerClass(NewCollectionViewCell::reuseIdentifier, [] { return std::make_shared<NewCollectionViewCell>(kit::Rect {}); });
    using Flow = kit::CollectionViewFlowLayout;
    registerClassForSupplementaryView<kit::CollectionReusableView>(Flow::elementKindSectionHeader, kNewFirstHeader);
    registerClassForSupplementaryView<kit::CollectionReusableView>(Flow::elementKindSectionHeader, kNewHeader);
    registerClassForSupplementaryView<kit::CollectionReusableView>(Flow::elementKindSectionFooter, kNewLastFooter);
    registerClassForSupplementaryView<kit::CollectionReusableView>(Flow::elementKindSectionFooter, kNewFooter);
    addRefreshHeader(*this);
    m_refreshHeaderView->setBackgroundColor(kit::Color::hex(0xF5F5F5));
}

// MARK: Data

std::size_t NewTemplateCollectionView::numberOfSectionsInCollectionView(kit::CollectionView&) { return m_dataList.size(); }

std::size_t NewTemplateCollectionView::numberOfItemsInSection(kit::CollectionView&, std::size_t section)
{
    // A section past the end counts as empty. The entries themselves are dereferenced unchecked,
    // so the list must not hold null.
    return section < m_dataList.size() ? m_dataList[section]->templatesArr.size() : 0;
}

std::shared_ptr<kit::CollectionViewCell> NewTemplateCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::static_pointer_cast<NewCollectionViewCell>(cv.dequeueReusableCell(NewCollectionViewCell::reuseIdentifier, ip));
    const auto& templates = m_dataList.at(ip.section)->templatesArr;
    // For a row past the end the tile gets null, so that a reused tile is not left with the
    // template it showed before.
    cell->setTemplateModel(ip.row < templates.size() ? templates[ip.row] : nullptr);
    cell->setNeedsLayout();
    return cell;
}

// MARK: Headers and footers

double NewTemplateCollectionView::announceTextHeight() const
{
    // Both the header's height and the panel's frames start from this value. The font has to stay
    // the one given to m_announceText, or the measured height no longer fits the text. With no
    // announcement an empty text is measured.
    return UIUtilTool::calculationTextHeightWithFont(kit::Font::system(12), m_announceModel ? m_announceModel->text : std::string(),
        screenWidth() - 30);
}

std::shared_ptr<kit::CollectionReusableView> NewTemplateCollectionView::viewForSupplementaryElementOfKind(kit::CollectionView& cv,
    const std::string& kind, const kit::IndexPath& ip)
{
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionHeader) {
        const bool first = ip.section == 0;
        auto header = cv.dequeueReusableSupplementaryView(kind, first ? kNewFirstHeader : kNewHeader, ip);
        double top = 0;
        if (first) {
            // Has to run before bottom() is read: it creates the panel on first use and sizes it
            // for the current text. The bar then starts where the panel ends, while in later
            // sections it starts at 0.
            fillAnnouncement(*header);
            top = m_announceView->bottom();
        }
        addBatchBar(*header, ip.section, top);
        return header;
    }
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionFooter) {
        // Written as section + 1 rather than size() - 1, which would wrap round to a huge unsigned
        // number for an empty list.
        const bool last = ip.section + 1 == m_dataList.size();
        auto footer = cv.dequeueReusableSupplementaryView(kind, last ? kNewLastFooter : kNewFooter, ip);
        if (last && !m_lasiView)
            buildDecoration(*footer);
        return footer;
    }
    return nullptr;
}

// Creates the panel once, then refreshes its frames and texts on each call, so a new announcement
// shows as soon as the first header is requested again.
void NewTemplateCollectionView::fillAnnouncement(kit::View& header)
{
    const double W = screenWidth();
    if (!m_announceView) {
        m_announceView = std::make_shared<kit::View>();
        m_announceView->setBackgroundColor(kit::Color::white());
        m_announceTitle = std::make_shared<kit::Label>();
        m_announceTitle->setTextAlignment(kit::TextAlignment::Left);
        m_announceTitle->setTextColor(kit::Color::hex(0x323232));
        m_announceTitle->setFont(kit::Font::boldSystem(15));
        m_announceView->addSubview(m_announceTitle);
        m_announceText = std::make_shared<kit::Label>();
        m_announceText->setTextAlignment(kit::TextAlignment::Left);
        m_announceText->setTextColor(kit::Color::hex(0x646464));
        m_announceText->setNumberOfLines(0);
        m_announceText->setFont(kit::Font::system(12));
        m_announceView->addSubview(m_announceText);
    }
    // The grid may hand out a different header view after a reload; the one panel then moves over
    // to it.
    if (m_announceView->superview() != &header)
        header.addSubview(m_announceView);
    // Texts and frames follow the announcement held now, like the header's height does.
    const double T = announceTextHeight();
    // The text starts at 37 and keeps 10 points below it, hence 47 plus its height. A text 30 high
    // runs from 37 to 67 in a panel of 77.
    m_announceView->setFrame({0, 0, W, T + 47});
    m_announceTitle->setFrame({15, 15, W - 15, 15});
    m_announceTitle->setText(m_announceModel ? m_announceModel->title : std::string());
    m_announceText->setFrame({15, 37, W - 15, T});
    m_announceText->setText(m_announceModel ? m_announceModel->text : std::string());
}

// Puts the bar of one update at the given height in the header. The label texts come from the
// section's entry in the list.
void NewTemplateCollectionView::addBatchBar(kit::View& header, std::size_t section, double top)
{
    // A reused header still carries the bar of the section it showed before. The tag set on each
    // new bar is what finds it here; without this step bars would pile up. If the section is past
    // the end, the header is left with no bar.
    while (auto old = header.viewWithTag(batchBarTag))
        old->removeFromSuperview();
    if (section >= m_dataList.size())
        return;
    const CategoryTemplateModel& batch = *m_dataList[section];
    const double W = screenWidth();
    auto bar = std::make_shared<kit::View>(kit::Rect {0, top, W, 42});
    bar->setBackgroundColor(kit::Color::white());
    bar->setTag(batchBarTag);
    header.addSubview(bar);

    // One point wider than the bar on either side, so the left and right borders fall outside the
    // screen and only the top and bottom lines show.
    auto band = std::make_shared<kit::View>(kit::Rect {-1, 0, W + 2, 10});
    band->setBackgroundColor(kit::Color::hex(0xF5F5F5));
    band->setBorderWidth(0.5);
    band->setBorderColor(kit::Color::hex(0xCBCBCB));
    bar->addSubview(band);

    auto marker = std::make_shared<kit::View>(kit::Rect {0, 17.5, 3, 17});
    marker->setBackgroundColor(kit::Color::hex(0x41BE73));
    bar->addSubview(marker);

    const kit::Font font = kit::Font::system(13);
    const std::string caption = "上新数";
    const double captionWidth = kit::TextLayout::singleLineSize(caption, font).width;
    auto captionLabel = std::make_shared<kit::Label>(kit::Rect {15, 19.5, captionWidth, 13});
    captionLabel->setTextAlignment(kit::TextAlignment::Left);
    captionLabel->setTextColor(kit::Color::hex(0x646464));
    captionLabel->setFont(font);
    captionLabel->setText(caption);
    bar->addSubview(captionLabel);

    // Starts 15 points after the measured caption and runs to the right edge. A caption 39 wide
    // ends at 54, so the count starts at 69 and gets W - 69, the same as W - 30 - 39.
    auto count = std::make_shared<kit::Label>(kit::Rect {captionLabel->right() + 15, 19.5, W - 30 - captionWidth, 13});
    count->setTextAlignment(kit::TextAlignment::Left);
    count->setTextColor(kit::Color::hex(0xF45642));
    count->setFont(font);
    count->setText(kit::format("%ld", batch.update_num));
    bar->addSubview(count);

    // Shares the row with the caption and count: it spans from the left edge but is right-aligned,
    // so its text ends 15 points before the right edge.
    auto date = std::make_shared<kit::Label>(kit::Rect {0, 19.5, W - 15, 13});
    date->setTextAlignment(kit::TextAlignment::Right);
    date->setTextColor(kit::Color::hex(0x969696));
    date->setFont(font);
    date->setText(batch.update_time);
    bar->addSubview(date);
}

void NewTemplateCollectionView::buildDecoration(kit::View& footer)
{
    // Below the footer's own 17 points, past the end of the content: seen only while the list
    // is pulled up past its end.
    const double W = screenWidth(), gw = frame().width();
    m_lasiView = std::make_shared<kit::View>(kit::Rect {0, 17, W, 51});
    m_lasiView->setBackgroundColor(kit::Color::hex(0xF5F5F5));
    footer.addSubview(m_lasiView);

    auto hairline = std::make_shared<kit::View>(kit::Rect {0, 0, W + 2, 0.5});
    hairline->setBackgroundColor(kit::Color::hex(0xF5F5F5));
    hairline->setBorderWidth(0.5);
    hairline->setBorderColor(kit::Color::hex(0xCBCBCB));
    m_lasiView->addSubview(hairline);

    auto [start, end] = FooterCord::addEnds(*m_lasiView, gw);
    m_startImgView = std::move(start);
    m_endImgView = std::move(end);
    // The line hangs from the bottom of the start image, so the two end images have to be added
    // and stored first.
    m_lineImgView = FooterCord::addPatternLine(*m_lasiView, gw, m_startImgView->bottom());
}

// Fits the decoration to the gap between the end of the content and the bottom of the grid, and
// does nothing until the last footer has been requested once.
void NewTemplateCollectionView::stretchDecoration()
{
    if (!m_lasiView)
        return;
    const double over = frame().height() - (contentSize().height - contentOffset().y);
    if (over <= 50)
        return; // the decoration keeps its last size
    kit::Rect lasi = m_lasiView->frame();
    // The decoration begins at the content's end, so the extra 10 points carry it past the grid's
    // bottom edge and no gap shows beneath it.
    m_lasiView->setFrame({lasi.x(), lasi.y(), lasi.width(), over + 10});
    // Between 50 and 70 points the line has no room yet: it stays empty rather than negative.
    kit::Rect line = m_lineImgView->frame();
    m_lineImgView->setFrame({line.x(), m_startImgView->bottom(), line.width(), std::max(0.0, over - 70)});
    // Placed last, because it sits at the bottom of the line that was just resized.
    kit::Rect end = m_endImgView->frame();
    m_endImgView->setFrame({end.x(), m_lineImgView->bottom(), end.width(), end.height()});
}

// MARK: Taps

void NewTemplateCollectionView::didSelectItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::dynamic_pointer_cast<NewCollectionViewCell>(cv.cellForItemAtIndexPath(ip));
    std::shared_ptr<TemplateModel> model = cell ? cell->templateModel() : nullptr;
    // With no tile to ask at this path, the model comes from the list, and the maker is opened
    // without a picture from the tile.
    if (!model && ip.section < m_dataList.size() && ip.row < m_dataList[ip.section]->templatesArr.size())
        model = m_dataList[ip.section]->templatesArr[ip.row];
    if (!model)
        return;
    kit::ImagePtr shown = cell ? cell->showImgView()->image() : nullptr;
    // Copied out so that the logging callback holds just the number and not the model.
    const std::int64_t id = model->templateId;
    // A playing tile keeps playing behind the maker.
    openTemplate(*this, *model, shown,
        [id] { LogRequestModel::postJsonLogWithAction(LogAction::combination_latest_template, std::to_string(id)); });
}

// MARK: Sizes

std::optional<kit::Size> NewTemplateCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    // The section insets take 15 + 17 = 32 of the 63 points, which leaves 31 for the two gaps in a
    // row. On a screen 375 wide a tile is 104, and three of them take 312 of the 343 available.
    const double side = (screenWidth() - 63) / 3;
    return kit::Size {side, side};
}

std::optional<double> NewTemplateCollectionView::minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return 14;
}

std::optional<double> NewTemplateCollectionView::minimumInteritemSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&,
    std::size_t)
{
    // Only a lower limit, kept tiny so that it can't push the third tile to the next row; the real
    // gaps come from the width the tiles leave over.
    return 0.1;
}

std::optional<kit::Size> NewTemplateCollectionView::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&,
    std::size_t section)
{
    // 89 is the panel's 47 points around its text plus the bar's 42. A text 30 high gives 119: the
    // panel down to 77, then the bar. Change these numbers together with the frames in
    // fillAnnouncement and addBatchBar.
    return kit::Size {screenWidth(), section == 0 ? announceTextHeight() + 89 : 42};
}

std::optional<kit::Size> NewTemplateCollectionView::referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    // The same 17 at which buildDecoration places its view, which puts the decoration exactly at
    // the end of the last footer.
    return kit::Size {screenWidth(), 17};
}

// MARK: Scrolling

void NewTemplateCollectionView::scrollViewDidScroll(kit::ScrollView& sv)
{
    // The grid is its own scroll delegate, so the event has to be passed on from here, or the
    // pull-down handling would not get it.
    stretchDecoration();
    forwardDidScroll(sv);
}

void NewTemplateCollectionView::scrollViewDidEndDragging(kit::ScrollView& sv, bool) { forwardDidEndDragging(sv); }

} // namespace mirel
