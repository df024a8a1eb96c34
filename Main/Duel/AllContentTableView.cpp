/*
 * Shows a sectioned list of posts whose shape depends on the item at index 0 of the data list. If
 * that is a sticky group, it becomes section 0 with a row per sticky post, and the feed bar is its
 * footer; otherwise the bar is the header of section 0. The layout methods ask this anew on each
 * call, so replacing the data needs a reload but no other switch. A tapped row opens its post,
 * while scrolls and feed buttons are passed to a weakly held delegate.
 */
#include "Main/Duel/AllContentTableView.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/PatternView.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Openings/PostOpening.h"
#include "Main/PostRows/AllContentCell.h"
#include "Main/PostRows/PostRowLayout.h"
#include "Main/Support/Common.h"

namespace mirel {

namespace {

// Indexed by feed number. makeFeedBar loops over exactly three and adds the same index to the
// button tag, so titles, loop and tags must change together.
constexpr const char* kFeedTitles[] = {"全部", "精华", "掌门推荐"};

// Looked up at the time of the tap; null while the view has no controller or its controller is in
// no navigation stack.
kit::NavigationController* navigationOf(const kit::View& view)
{
    auto controller = view.viewController();
    return controller ? controller->navigationController() : nullptr;
}

} // namespace

TopCell::TopCell()
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier)
{
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    m_tagImgView = std::make_shared<kit::ImageView>(kit::Rect {15, (rowHeight - 20) / 2, 40, 20});
    m_tagImgView->setImage(kit::Image::named("tag_zhiding.png"));
    // The label starts at 65 (15 + 40 + 10), so a width of the screen less 80 ends it 15 short of
    // the right edge, equal to the left margin.
    m_contentLabel = std::make_shared<kit::Label>(kit::Rect {m_tagImgView->right() + 10, (rowHeight - 15) / 2, screenWidth() - 80, 15});
    m_contentLabel->setTextColor(hexColor(0x262626));
    m_contentLabel->setFont(kit::Font::system(15));
    m_contentLabel->setTextAlignment(kit::TextAlignment::Left);
    contentView()->addSubview(m_tagImgView);
    contentView()->addSubview(m_contentLabel);
    contentView()->setBackgroundColor(kit::Color::white());
}

void TopCell::setTopPostModel(std::shared_ptr<TopPostModel> model)
{
    m_topPostModel = std::move(model);
    setNeedsLayout();
}

void TopCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const double h = bounds().height();
    m_tagImgView->setTop((h - 20) / 2);
    m_contentLabel->setTop((h - 15) / 2);
    m_contentLabel->setText(m_topPostModel ? m_topPostModel->title : std::string());
}

AllContentTableView::AllContentTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : BaseTableView(frame, style)
{
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(true);
    setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    setBackgroundColor(hexColor(0xF5F5F5));
}

bool AllContentTableView::hasStickyGroup() const { return stickyGroup() != nullptr; }

// Null when the first item is no sticky group, which is how the other methods tell the two shapes
// apart.
std::shared_ptr<StickyGroup> AllContentTableView::stickyGroup() const
{
    return dataListItem<StickyGroup>(*m_dataList, 0);
}

// The section number is the index in the data list, so with a sticky group the posts begin at
// section 1 and section 0 answers null.
std::shared_ptr<PostListModel> AllContentTableView::postAt(std::size_t section) const
{
    return dataListItem<PostListModel>(*m_dataList, section);
}

void AllContentTableView::segmentClickAction(kit::Button& button)
{
    // The selected index is not changed here; the highlight moves only after the owner calls
    // setSelectIndex and a new bar is built.
    if (auto delegate = m_scrollDelegate.lock())
        delegate->tableViewClickSegmentActionWithButton(button);
}

std::size_t AllContentTableView::numberOfSectionsInTableView(kit::TableView&) { return m_dataList->size(); }

std::size_t AllContentTableView::numberOfRowsInSection(kit::TableView&, std::size_t section)
{
    if (postAt(section))
        return 1;
    if (auto group = dataListItem<StickyGroup>(*m_dataList, section))
        return group->size();
    return 0;
}

std::shared_ptr<kit::TableViewCell> AllContentTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    if (auto post = postAt(indexPath.section)) {
        return AllContentCell::dequeue(table, post);
    }
    auto cell = std::dynamic_pointer_cast<TopCell>(table.dequeueReusableCell(TopCell::reuseIdentifier));
    if (!cell)
        cell = std::make_shared<TopCell>();
    // The row is checked against the group again, so a stale index path gives an empty cell
    // instead of a read past the end.
    auto group = dataListItem<StickyGroup>(*m_dataList, indexPath.section);
    const bool valid = group && indexPath.row < group->size();
    cell->setTopPostModel(valid ? (*group)[indexPath.row] : nullptr);
    // A reused cell may still carry the dotted line of its earlier row; left in place, lines would
    // pile up or show under the last row.
    if (auto old = cell->contentView()->viewWithTag(TopCell::separatorTag))
        old->removeFromSuperview();
    // Lines go between rows only: of three sticky posts, rows 0 and 1 get one and row 2 does not.
    if (valid && indexPath.row + 1 < group->size()) {
        const double w = bounds().width();
        auto dots = std::make_shared<kit::PatternView>(kit::Rect {15, TopCell::rowHeight - 1, w - 30, 1});
        dots->setPattern(kit::PatternColor::withPatternImage(kit::Image::named("xuxian.png")));
        dots->setTag(TopCell::separatorTag);
        cell->contentView()->addSubview(dots);
    }
    return cell;
}

std::optional<double> AllContentTableView::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    if (auto post = postAt(indexPath.section))
        return postRowHeight(*post, bounds().width(), screenWidth());
    return TopCell::rowHeight;
}

std::optional<double> AllContentTableView::heightForHeaderInSection(kit::TableView&, std::size_t section)
{
    // With a group the bar is the footer of section 0 and so parts it from section 1; both headers
    // shrink to 0.1, and later posts get a gap of 9.
    if (hasStickyGroup())
        return section <= 1 ? 0.1 : 9;
    return section == 0 ? barHeight : 9;
}

std::optional<double> AllContentTableView::heightForFooterInSection(kit::TableView&, std::size_t section)
{
    // The same condition as in viewForFooterInSection: the bar's 45 points must be reserved
    // exactly where the bar is handed out. The header pair follows the same rule.
    return hasStickyGroup() && section == 0 ? barHeight : 1;
}

std::shared_ptr<kit::View> AllContentTableView::viewForHeaderInSection(kit::TableView&, std::size_t section)
{
    if (!hasStickyGroup() && section == 0)
        return makeFeedBar();
    return std::make_shared<kit::View>();
}

std::shared_ptr<kit::View> AllContentTableView::viewForFooterInSection(kit::TableView&, std::size_t section)
{
    if (hasStickyGroup() && section == 0)
        return makeFeedBar();
    return std::make_shared<kit::View>();
}

// Builds a new bar on each call and points m_imgViews and m_feedBar at it, so both describe the
// latest bar only. The bar is held weakly, its two dots strongly.
std::shared_ptr<kit::View> AllContentTableView::makeFeedBar()
{
    const double W = screenWidth();
    auto bar = std::make_shared<kit::View>(kit::Rect {0, 0, W, barHeight});
    bar->setBackgroundColor(hexColor(0xF5F5F5));
    auto line = std::make_shared<kit::View>(kit::Rect {0, 0, W, 0.5});
    line->setBackgroundColor(hexColor(0xB5B5B5));
    bar->addSubview(line);

    std::vector<std::shared_ptr<kit::Button>> buttons;
    for (int i = 0; i < 3; ++i) {
        // The buttons start at 15, 81 and 147; the third is wider for its four characters and ends
        // at 223.
        auto button = std::make_shared<kit::Button>(kit::Rect {15.0 + 66 * i, 10, i == 2 ? 76.0 : 46.0, 23});
        button->setBackgroundColor(hexColor(0xF5F5F5));
        button->setCornerRadius(3);
        button->setTitle(std::string(kFeedTitles[i]));
        button->setTitleColor(hexColor(0x41BE73));
        button->titleLabel()->setFont(kit::Font::system(15));
        button->setTag(firstFeedButtonTag + i);
        if (i == m_selectIndex) {
            button->setBackgroundColor(hexColor(0x41BE73));
            button->setTitleColor(kit::Color::white());
        }
        // The buttons hang below this table, so a strong capture of it in their action would form
        // a cycle. The cast holds because the action is attached to kit::Button objects only.
        button->addTarget(this, kit::TouchUpInside, kit::bindWeak(this, [](AllContentTableView& self, kit::Control& sender) {
            self.segmentClickAction(static_cast<kit::Button&>(sender));
        }));
        bar->addSubview(button);
        buttons.push_back(button);
    }

    // The dots sit on the upper right corners of the second and third buttons: the second ends at
    // 127, so its dot starts at 121.
    auto essenceDot = std::make_shared<kit::View>(kit::Rect {buttons[1]->right() - 6, buttons[1]->top(), 7, 7});
    essenceDot->setCornerRadius(3.5);
    essenceDot->setClipsToBounds(true);
    essenceDot->setBackgroundColor(hexColor(0xFF3841));
    essenceDot->setHidden(true);
    auto picksDot = std::make_shared<kit::ImageView>(kit::Rect {buttons[2]->right() - 10, buttons[2]->top() - 3, 13, 13});
    std::vector<kit::ImagePtr> frames;
    for (const char* name : {"msg1.png", "msg2.png", "msg3.png", "msg4.png", "msg3.png", "msg4.png", "msg3.png", "msg4.png"})
        frames.push_back(kit::Image::named(name));
    picksDot->setAnimationImages(std::move(frames));
    picksDot->setAnimationDuration(2.5);
    picksDot->setAnimationRepeatCount(0);
    picksDot->startAnimating();
    picksDot->setHidden(true);
    bar->addSubview(essenceDot);
    bar->addSubview(picksDot);

    // A dot is hidden while the list's marker equals the stored one, and any difference shows it,
    // larger or smaller: marker 12 against a stored 12 hides it, against 10 shows it.
    essenceDot->setHidden(m_lastFid == AppSettings::integerValue(SettingsKeys::last_fid));
    picksDot->setHidden(m_lastRid == AppSettings::integerValue(SettingsKeys::last_rid));
    m_imgViews = {essenceDot, picksDot};
    m_feedBar = bar;
    return bar;
}

void AllContentTableView::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto* nav = navigationOf(*this);
    if (!nav)
        return;
    // Handed on weakly, so an opening does not keep the parent view alive; it stays empty if this
    // table has no parent.
    std::weak_ptr<kit::View> hintView;
    if (auto* parent = superview())
        hintView = parent->weak_from_this();
    if (auto post = postAt(indexPath.section)) {
        PostOpeningContext context;
        context.goneHintView = hintView;
        // The id and the flag are read before openPost, so the delegate hears them as they stood
        // at the tap even if the opening changes them.
        const std::int64_t id = post->postListModelId;
        const bool fromAll = m_isfromAllCon;
        if (openPost(*nav, *post, context)) {
            if (auto delegate = m_scrollDelegate.lock())
                delegate->tableViewCellClick(id, fromAll);
        }
        return;
    }
    // Only sections without a post get here; a row past the group's end opens nothing.
    auto group = dataListItem<StickyGroup>(*m_dataList, indexPath.section);
    if (group && indexPath.row < group->size())
        openStickyPost(*nav, *(*group)[indexPath.row], indexPath.row, hintView);
}

void AllContentTableView::scrollViewDidScroll(kit::ScrollView& scrollView)
{
    BaseTableView::scrollViewDidScroll(scrollView);
    if (auto delegate = m_scrollDelegate.lock())
        delegate->tableViewDidScroll(*this);
}

} // namespace mirel
