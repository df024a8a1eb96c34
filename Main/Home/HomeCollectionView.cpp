/*
 * Shows the template grid of the home page and reports taps on the tiles in its header. The data
 * list of the base class feeds the cells, and the header content is rebuilt whenever the
 * collection view asks for that header. The red dot compares m_lastTid with the stored last_tid at
 * each rebuild, so the owner sets the new id before it reloads. Tile taps go to the event
 * delegate, while a tap on a template is handled here and opens it.
 */
#include "Main/Home/HomeCollectionView.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Lists/CollectionReusableView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Make/EditViewController.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Support/Common.h"
#include "Main/Template/HomeCollectionViewCell.h"
#include "Main/Template/TemplateOpening.h"
#include "Main/Widgets/NewMessageCircle.h"

#include <array>

namespace mirel {

namespace {
const char* const kHomeCell = "homeCollectionViewCell";
const char* const kHomeHeader = "collectionHeadViewHeader";
const char* const kHomeFooter = "collectionHeadViewFooter";
// These tags let buildHeader() find its own earlier views in a reused header. They must stay apart
// from the tile tags, which start at firstTileTag.
constexpr std::int64_t kBarTag = 120, kMarkTag = 121, kTitleTag = 122;
} // namespace

HomeCollectionView::HomeCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : BaseCollectionView(frame, std::move(layout))
{
    setAlwaysBounceVertical(true);
    registerClass(kHomeCell, [] { return std::make_shared<HomeCollectionViewCell>(kit::Rect {}); });
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionHeader, kHomeHeader);
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionFooter, kHomeFooter);
    setBackgroundColor(kit::Color::clear());
}

std::shared_ptr<kit::CollectionViewCell> HomeCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    // The static cast relies on kHomeCell being registered with HomeCollectionViewCell in the
    // constructor; registering another class would make it invalid.
    auto cell = std::static_pointer_cast<HomeCollectionViewCell>(cv.dequeueReusableCell(kHomeCell, ip));
    cell->setTemplateModel(dataListItem<TemplateModel>(*dataList(), ip.row));
    cell->setNeedsLayout();
    return cell;
}

std::shared_ptr<kit::CollectionReusableView> HomeCollectionView::viewForSupplementaryElementOfKind(kit::CollectionView& cv,
    const std::string& kind, const kit::IndexPath& ip)
{
    // The base class supplies the view first, and only a section header gets the extra content; a
    // footer is passed on as it came.
    auto view = BaseCollectionView::viewForSupplementaryElementOfKind(cv, kind, ip);
    if (view && kind == kit::CollectionViewFlowLayout::elementKindSectionHeader)
        buildHeader(*view);
    return view;
}

void HomeCollectionView::buildHeader(kit::View& header)
{
    // Built anew each time: earlier tiles and titles go first (the refresh header stays).
    for (std::int64_t tag : {kBarTag, kMarkTag, kTitleTag})
        while (auto old = header.viewWithTag(tag))
            old->removeFromSuperview();

    const double W = screenWidth();
    const double t = W / 4;
    auto bar = std::make_shared<kit::View>(kit::Rect {0, 0, W, 63});
    bar->setTag(kBarTag);
    bar->setBackgroundColor(kit::Color::white());
    header.addSubview(bar);

    static const std::array<const char*, 4> icons {"fenlei.png", "hot_category.png", "new_category.png", "gif_icon.png"};
    static const std::array<const char*, 4> titles {"分类", "热门", "最新", "动态模板"};
    // The tiles belong to this grid's own view tree, so a strong reference in their tap handlers
    // would keep the grid alive for ever.
    std::weak_ptr<HomeCollectionView> weak = kit::weakFrom(this);
    for (int i = 0; i < 4; ++i) {
        auto tile = std::make_shared<kit::View>(kit::Rect {i * t, 0, t, 63});
        // The delegate tells the tiles apart by this tag alone, so the order of icons and titles
        // must match the tags it switches on.
        tile->setTag(firstTileTag + i);
        tile->setBackgroundColor(kit::Color::white());
        tile->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([weak](kit::GestureRecognizer& recognizer) {
            auto self = weak.lock();
            auto delegate = self ? self->m_eventDelegate.lock() : nullptr;
            // The tap is dropped when the grid or its delegate is gone.
            if (delegate && recognizer.view())
                delegate->tapViewActionWithTapBgView(*recognizer.view());
        }));
        bar->addSubview(tile);

        // Centred in the tile: on a 320 point wide screen t is 80, so the icon starts at 25 and
        // ends at 55.
        auto icon = std::make_shared<kit::ImageView>(kit::Rect {(t - 30) / 2, 6, 30, 30});
        icon->setImage(kit::Image::named(icons[i]));
        icon->setUserInteractionEnabled(true);
        tile->addSubview(icon);

        auto label = std::make_shared<kit::Label>(kit::Rect {0, icon->bottom() + 6, t, 12});
        label->setText(titles[i]);
        label->setFont(kit::Font::system(12));
        label->setTextColor(kit::Color::rgb255(50, 50, 50));
        label->setTextAlignment(kit::TextAlignment::Center);
        tile->addSubview(label);

        if (i == 2) {
            m_messageCircle = makeNewMessageCircle({icon->right() - 1.5, icon->top() - 3.5});
            // A new dot is made with each header, so its state comes from the ids and not from the
            // last showNewMessageCircle() call. Hiding it lasts only if last_tid is stored as
            // well. With nothing stored and no id received, both are 0 and the dot is hidden.
            m_messageCircle->setHidden(m_lastTid == AppSettings::integerValue(SettingsKeys::last_tid));
            tile->addSubview(m_messageCircle);
        }
        if (i > 0) {
            // Added after tile i, whose left edge it shares; added earlier, the tile's white
            // background would cover it.
            auto line = std::make_shared<kit::View>(kit::Rect {i * t, 19, 1, 25});
            line->setBackgroundColor(kit::Color::rgb255(235, 235, 235));
            bar->addSubview(line);
        }
    }

    auto mark = std::make_shared<kit::View>(kit::Rect {15, 78, 3, 13});
    mark->setTag(kMarkTag);
    mark->setBackgroundColor(kit::Color::rgb255(65, 190, 115));
    header.addSubview(mark);
    auto title = std::make_shared<kit::Label>(kit::Rect {mark->right() + 6, 78, W - 15, 13});
    title->setTag(kTitleTag);
    title->setText("今日推荐模板");
    title->setFont(kit::Font::system(13));
    title->setTextColor(kit::Color::rgb255(100, 100, 100));
    header.addSubview(title);
}

void HomeCollectionView::showNewMessageCircle(bool show)
{
    // There is no dot until the first header is built; a call before that does nothing, and
    // buildHeader() works out the state later.
    if (m_messageCircle)
        m_messageCircle->setHidden(!show);
}

bool HomeCollectionView::isNewMessageCircleShown() const { return m_messageCircle && !m_messageCircle->isHidden(); }

std::optional<kit::Size> HomeCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    // At 320 points this gives 86 x 101 cells. Three of them take 258, and the remaining 62 cover
    // the 15 point insets that HomeViewController sets on both sides and the two gaps between
    // cells.
    const double w = (screenWidth() - 62) / 3;
    return kit::Size {w, w + 15};
}

std::optional<double> HomeCollectionView::minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return 1;
}

std::optional<kit::Size> HomeCollectionView::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    // The mark and title in buildHeader() start at 78 and are 13 high, so they end exactly at 91;
    // moving them means changing this too.
    return kit::Size {screenWidth(), 91};
}

std::optional<kit::Size> HomeCollectionView::referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 60};
}

void HomeCollectionView::didSelectItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    // Null when no cell is on screen for the path. The model then comes from the data list, and
    // the template opens without a shown picture.
    auto cell = std::dynamic_pointer_cast<HomeCollectionViewCell>(cv.cellForItemAtIndexPath(ip));
    auto model = cell ? cell->templateModel() : dataListItem<TemplateModel>(*dataList(), ip.row);
    if (!model)
        return;
    kit::ImagePtr shown = cell ? cell->showImgView()->image() : nullptr;
    // The callback captures the local variables by reference, so it may run only while this method
    // is still running.
    openTemplate(*this, *model, shown, [&] {
        // The model and the play button are reset together, so the cell and its data agree that
        // nothing is playing.
        model->isPlay = false;
        if (cell) {
            cell->playButton()->setSelected(false);
            if (model->is_gif)
                cell->showImgView()->stopAnimating();
        }
        const std::string id = std::to_string(model->templateId);
        // One tap is logged as two usage events with the same template id: the general template
        // click and the one for the home page.
        LogRequestModel::postJsonLogWithAction(LogAction::template_click_icon, id);
        LogRequestModel::postJsonLogWithAction(LogAction::combination_home_template, id);
    });
}

} // namespace mirel
