/*
 * Shows a ranked list of templates and answers the collection view's data source, layout and
 * scroll callbacks itself. A cell is handed only its model and row; its layout pass turns them
 * into badge and thumbnail. The refresh header and the footer's cord pieces are built the first
 * time their supplementary views are asked for, and scrolling then stretches those pieces by how
 * far the grid is pulled past its end. A tap passes the cell's model and current picture to
 * `openHotTemplate`.
 */
#include "Main/Catalogue/HotTemplateView.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/CollectionReusableView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Catalogue/HotTemplateOpening.h"
#include "Main/Support/Common.h"
#include "Main/Template/FooterCord.h"
#include "Main/Template/TemplateThumb.h"

#include <string>

namespace mirel {

namespace {

// The reuse identifiers of one list kind. Registration and dequeuing both read them from here, so
// the two cannot drift apart.
struct HotReuseNames {
    const char* cell;
    const char* header;
    const char* footer;
    const char* refreshFooter;
};

// The sets are function statics, so the returned reference stays valid after the call and callers
// may hold on to it.
const HotReuseNames& hotReuseNames(HotListKind kind)
{
    static const HotReuseNames current {"currentHotTemplateViewCell", "currentHotTemplateViewHeader", "currentHotTemplateViewFooter",
        "currentHotTemplateViewRefreshFooter"};
    static const HotReuseNames mostUsed {"mostUsedTemplateViewCell", "mostUsedTemplateViewHeader", "mostUsedTemplateViewFooter",
        "mostUsedTemplateViewRefreshFooter"};
    return kind == HotListKind::CurrentHot ? current : mostUsed;
}

// The ranks from 4 on: the popular-now grid writes them bold, the most-used grid regular.
kit::Font laterRankFont(HotListKind kind) { return kind == HotListKind::CurrentHot ? kit::Font::boldSystem(10) : kit::Font::system(10); }

} // namespace

// MARK: Cell

HotTemplateViewCell::HotTemplateViewCell(const kit::Rect& frame, HotListKind kind)
    : kit::CollectionViewCell(frame)
    , m_kind(kind)
{
    initViews();
}

void HotTemplateViewCell::initViews()
{
    // Width serves for both sides to keep the thumbnail square. The grid makes its cells 15 points
    // taller than wide, which leaves a strip under the picture.
    const double c = frame().width();
    m_showImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, c, c});
    m_showImgView->setBorderWidth(1);
    m_showImgView->setBorderColor(kit::Color::rgb255(212, 212, 212));
    m_showImgView->setImage(kit::Image::named("example.png"));
    contentView()->addSubview(m_showImgView);

    // The badge lies over the thumbnail's corner, above the content view.
    m_hotImgView = std::make_shared<kit::ImageView>(kit::Rect {-1.5, -1.5, 34, 34});
    addSubview(m_hotImgView);
    m_indexLabel = std::make_shared<kit::Label>(kit::Rect {1, 1, 15, 15});
    m_indexLabel->setFont(kit::Font::system(10));
    m_indexLabel->setTextColor(kit::Color::white());
    m_indexLabel->setTextAlignment(kit::TextAlignment::Center);
    addSubview(m_indexLabel);
}

void HotTemplateViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    const double c = bounds().width();
    m_showImgView->setFrame({0, 0, c, c});

    // The index counts from 0: rows 0 to 2 read "1" to "3" on red, while row 3 reads "4" on grey.
    const bool top3 = m_curIndex >= 0 && m_curIndex < 3;
    m_hotImgView->setImage(kit::Image::named(top3 ? "hot_red_bg.png" : "hot_gray.png"));
    // The font is set in both cases because a reused cell may still carry the one from its
    // previous rank.
    m_indexLabel->setFont(top3 ? kit::Font::boldSystem(12) : laterRankFont(m_kind));
    m_indexLabel->setText(std::to_string(static_cast<long>(m_curIndex) + 1));

    // The badge is done before this check, so a cell without a model still shows its rank.
    if (!m_templateModel)
        return;
    loadTemplateThumb(*m_showImgView, m_templateModel->thumb, stillShowing(this, &HotTemplateViewCell::m_templateModel));
}

// MARK: Grid

HotTemplateView::HotTemplateView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout, HotListKind kind)
    : BaseCollectionView(frame, std::move(layout))
    , m_kind(kind)
{
    const HotReuseNames& names = hotReuseNames(kind);
    setAlwaysBounceVertical(true);
    // Each subclass is built from a frame alone and supplies the list kind itself, so the kind has
    // to be chosen here through the registered class.
    if (kind == HotListKind::CurrentHot)
        registerClass<CurrentHotTemplateViewCell>(names.cell);
    else
        registerClass<MostUsedTemplateViewCell>(names.cell);
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionHeader, names.header);
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionFooter, names.footer);
    // A second identifier for the same element kind keeps the footer that carries the cord pieces
    // apart from the plain footers of other sections.
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionFooter,
        names.refreshFooter);
    setBackgroundColor(kit::Color::clear());
}

std::shared_ptr<kit::CollectionViewCell> HotTemplateView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    // The unchecked cast relies on the constructor having registered a HotTemplateViewCell
    // subclass under this name.
    auto cell = std::static_pointer_cast<HotTemplateViewCell>(cv.dequeueReusableCell(hotReuseNames(m_kind).cell, ip));
    cell->setTemplateModel(dataListItem<CategoryHotModel>(*dataList(), ip.row));
    cell->setCurIndex(static_cast<std::int32_t>(ip.row));
    // Badge and thumbnail are filled in `layoutSubviews`, so a reused cell needs a new layout pass
    // or it could keep the content of its former row.
    cell->setNeedsLayout();
    return cell;
}

std::shared_ptr<kit::CollectionReusableView> HotTemplateView::viewForSupplementaryElementOfKind(kit::CollectionView& cv,
    const std::string& kind, const kit::IndexPath& ip)
{
    const HotReuseNames& names = hotReuseNames(m_kind);
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionHeader) {
        m_currentHeaderView = cv.dequeueReusableSupplementaryView(kind, names.header, ip);
        // Added only while there is none, so later requests for a header do not stack another
        // refresh header.
        if (!m_refreshHeaderView)
            addRefreshHeader(*m_currentHeaderView);
        return m_currentHeaderView;
    }
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionFooter) {
        if (ip.section != 0)
            return cv.dequeueReusableSupplementaryView(kind, names.footer, ip);
        auto footer = cv.dequeueReusableSupplementaryView(kind, names.refreshFooter, ip);
        // The pieces are created once, in the first footer asked for here; later calls only update
        // their visibility.
        if (!m_startImgView)
            buildFooterPieces(*footer);
        // With no rows there is nothing for the cord to hang from, so all three pieces are hidden.
        const bool empty = dataList()->empty();
        for (auto* piece : {m_startImgView.get(), m_endImgView.get(), m_lineImgView.get()})
            piece->setHidden(empty);
        return footer;
    }
    // For an unknown element kind the answer is the last header handed out, or null if there was
    // none yet.
    return m_currentHeaderView;
}

void HotTemplateView::buildFooterPieces(kit::View& footer)
{
    const double W = bounds().width();
    auto [start, end] = FooterCord::addEnds(footer, W);
    m_startImgView = std::move(start);
    // The line is half a point wide, centred, and starts 1 point long right under the start piece:
    // for a width of 320 its left edge is at 159.75.
    m_endImgView = std::move(end);
    // The line repeats its picture along its length, however far it is stretched.
    m_lineImgView = std::make_shared<kit::ImageView>(kit::Rect {(W - 0.5) / 2, m_startImgView->bottom(), 0.5, 1});
    if (auto line = kit::Image::named("template_line.png"))
        m_lineImgView->setImage(line->resizable({0, 0, 0, 0}, kit::ResizingMode::Tile));
    else
        m_lineImgView->setBackgroundColor(kit::Color::rgb255(207, 207, 207));
    footer.addSubview(m_lineImgView);
}

void HotTemplateView::stretchFooter(const kit::ScrollView& sv)
{
    // Scrolling can be reported before a footer was ever asked for, when there are no pieces to
    // move.
    if (!m_startImgView)
        return;
    const double o = overreach(sv);
    if (o <= stretchStart)
        return;
    // At an overreach of 80, for example, the end piece's bottom goes to 90 and the line becomes
    // 30 long. At 50 or less neither is touched.
    m_endImgView->setBottom(o + footerHeight);
    m_lineImgView->setHeight(o - stretchStart);
}

std::optional<kit::Size> HotTemplateView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    // On a screen 320 points wide this gives (320 - 62) / 3 = 86, so a cell measures 86 by 101.
    const double w = (screenWidth() - 30 - 32) / 3;
    return kit::Size {w, w + 15};
}

std::optional<double> HotTemplateView::minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    // The visible gap between thumbnails is this 1 point plus the 15 each cell leaves under its
    // picture.
    return 1;
}

std::optional<kit::Size> HotTemplateView::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 15};
}

std::optional<kit::Size> HotTemplateView::referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    // `stretchFooter` adds the same constant when it places the end piece, so the two must change
    // together.
    return kit::Size {screenWidth(), footerHeight};
}

void HotTemplateView::scrollViewDidScroll(kit::ScrollView& sv)
{
    stretchFooter(sv);
    forwardDidScroll(sv);
}

void HotTemplateView::scrollViewDidEndDragging(kit::ScrollView& sv, bool)
{
    // No paging here: the end of a drag only matters to the refresh header.
    forwardDidEndDragging(sv);
}

void HotTemplateView::didSelectItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    // The cell's model is preferred because it is the one on screen. Without a cell the list entry
    // is used and no picture is passed on; without a model either way the tap does nothing.
    auto cell = std::dynamic_pointer_cast<HotTemplateViewCell>(cv.cellForItemAtIndexPath(ip));
    auto model = cell ? cell->templateModel() : dataListItem<CategoryHotModel>(*dataList(), ip.row);
    if (!model)
        return;
    openHotTemplate(*this, *model, cell ? cell->showImgView()->image() : nullptr);
}

} // namespace mirel
