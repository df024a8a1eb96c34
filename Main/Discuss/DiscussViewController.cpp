#include "Main/Discuss/DiscussViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Discuss/DisCussCommentTextTableViewCell.h"
#include "Main/Discuss/DisCussCommentTopTableViewCell.h"
#include "Main/Discuss/DisCussTopTableViewCell.h"
#include "Main/Discuss/DiscussCellSupport.h"
#include "Main/Discuss/DiscussionOpening.h"
#include "Main/Discuss/NoDataImageView.h"
#include "Main/Discuss/ZanButton.h"
#include "Main/Foundation/Registry.h"
#include "Main/Model/DuelDetailComListModel.h"
#include "Main/Network/DuelingDetailRequestNetwork.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Screens/PagedListFooter.h"
#include "Main/Share/CollectPicture.h"
#include "Main/Share/StandardShare.h"
#include "Main/Store/LocalSaveModelPicModel.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>

namespace mirel {

namespace {
const kit::Color kDiscussChosenOrder = kit::Color::hex(0x646464);
const kit::Color kDiscussOtherOrder = kit::Color::hex(0xD9D9D9);
constexpr const char* kDiscussOffline = "获取评论失败：没有网络！";

std::vector<DiscussFloor> zipFloors(const ModelList<DisCussPostTopModel>& headings,
    const std::vector<ModelList<DisCussPicCommentModel>>& lines)
{
    std::vector<DiscussFloor> floors;
    const std::size_t n = std::min(headings.size(), lines.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (headings[i])
            floors.push_back({headings[i], lines[i]});
    }
    return floors;
}
} // namespace

// MARK: Life cycle

void DiscussViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    initNavViews();
    initSubviews();
}

void DiscussViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    m_longPressClickEnable = true;
    // Back from the viewer or the favourites page: the lines show what the favourites hold now.
    refreshCollectButtons();
}

void DiscussViewController::initNavViews()
{
    if (bbsType == DiscussKindDiscussion) {
        setTitle(isfomeZhiDing ? "置顶公告" : "我要讨论");
        isDisCuss = true;
    } else if (bbsType == DiscussKindPictureRequest) {
        setTitle("我要求图");
        isDisCuss = false;
    }
}

void DiscussViewController::initSubviews()
{
    const double W = screenWidth();
    m_table = std::make_shared<BaseTableView>(kit::Rect {0, 0, W, screenHeight() - topBarsHeight - kBottomBarHeight}, kit::TableViewStyle::Grouped);
    m_table->setDataSource(kit::weakFrom(this));
    m_table->setDelegate(kit::weakFrom(this));
    m_table->setShowsHorizontalScrollIndicator(false);
    m_table->setShowsVerticalScrollIndicator(true);
    m_table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    m_table->setBackgroundColor(lightGrayBackgroundColor());
    view()->addSubview(m_table);
    m_table->registerClass<DisCussTopTableViewCell>(DisCussTopTableViewCell::reuseIdentifier);
    m_table->registerClass<DisCussCommentTableViewCell>(DisCussCommentTableViewCell::reuseIdentifier);
    m_table->registerClass<DisCussCommentTopTableViewCell>(DisCussCommentTopTableViewCell::reuseIdentifier);
    m_table->registerClass<DisCussCommentTextTableViewCell>(DisCussCommentTextTableViewCell::reuseIdentifier);
    initTableHeader();
    initOrderButtons();
    initCommentHeader();

    // A pull-down while a first page is out asks nothing more; the first page's end opens the gate.
    m_table->setIsPullDownComplete(true);
    m_table->setPullDownReload(kit::bindWeak(this, &DiscussViewController::reloadFirstPage));
    m_table->setPullUpBlock(kit::bindWeakDroppingArgs(this, &DiscussViewController::loadMore));
    m_table->setLoadingBlock(kit::bindWeakDroppingArgs(this, &DiscussViewController::headViewtapAction));
    m_table->stopLoading();
    installComposer();
    reloadFirstPage();
}

void DiscussViewController::installComposer()
{
    m_composer = ReplyComposer::install(kit::sharedFrom(this),
        bbsType == DiscussKindPictureRequest ? ReplyComposer::pictureRequestConfiguration() : ReplyComposer::discussionConfiguration());
}

void DiscussViewController::initTableHeader()
{
    const double W = screenWidth();
    if (themeTitle.empty()) {
        m_table->setTableHeaderView(std::make_shared<kit::View>(kit::Rect {0, 0, W, 10}));
        return;
    }
    auto header = std::make_shared<kit::View>(kit::Rect {0, 0, W, 43});
    auto label = std::make_shared<kit::Label>(kit::Rect {15, 11.5, W - 30, 20});
    label->setText("#" + themeTitle + "#");
    label->setTextColor(hexColor(0x41BE73));
    header->addSubview(label);
    header->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &DiscussViewController::pushToThemePageAction)));
    m_table->setTableHeaderView(header);
}

void DiscussViewController::initOrderButtons()
{
    m_hotButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 38, 24});
    m_hotButton->setTitle(std::string("热度"));
    m_hotButton->titleLabel()->setFont(systemFont(12));
    m_hotButton->setTitleEdgeInsets({0, 3, 0, 0});
    m_hotButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &DiscussViewController::hotButtonClick));
    m_timeButton = std::make_shared<kit::Button>(kit::Rect {39, 0, 38, 24});
    m_timeButton->setTitle(std::string("时间"));
    m_timeButton->titleLabel()->setFont(systemFont(12));
    m_timeButton->setTitleEdgeInsets({0, -3, 0, 0});
    m_timeButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &DiscussViewController::timeButtonClick));
    showOrder();
}

void DiscussViewController::showOrder()
{
    m_hotButton->setTitleColor(m_isTime ? kDiscussOtherOrder : kDiscussChosenOrder);
    m_timeButton->setTitleColor(m_isTime ? kDiscussChosenOrder : kDiscussOtherOrder);
}

// MARK: Composer seam

void DiscussViewController::insertOwnFloor(DiscussFloor floor)
{
    if (!floor.top)
        return;
    std::vector<DiscussFloor> own {std::move(floor)};
    markFloorHeaders(own, m_thread.head.get(), isDisCuss);
    m_thread.floors.insert(m_thread.floors.begin(), own.front());
    m_localFloors.insert(m_localFloors.begin(), own.front());
    if (!m_table)
        return;
    reloadTable();
    // Its first line (the text, or the first picture) is shown; section 0 is the head post.
    if (m_table->numberOfSections() > 1 && m_table->numberOfRowsInSection(1) > 1)
        m_table->scrollToRowAtIndexPath(kit::IndexPath::forRow(1, 1), kit::TableViewScrollPosition::Bottom, true);
}

std::shared_ptr<kit::View> DiscussViewController::composerReplyList() { return m_table; }

void DiscussViewController::composerDidPostReply(const ComposerOwnReply& reply)
{
    DiscussFloor floor;
    floor.top = std::make_shared<DisCussPostTopModel>();
    floor.top->commenterName = reply.name;
    floor.top->commenterAvatar = reply.avatar;
    floor.top->postTime = reply.publishTime;
    floor.top->floor = static_cast<std::int64_t>(m_thread.floors.size()) + 1;
    if (!reply.content.empty()) {
        auto text = std::make_shared<DisCussPicCommentModel>();
        text->commentStr = reply.content;
        floor.lines.push_back(std::move(text));
    }
    for (const auto& picture : reply.pictures) {
        auto line = std::make_shared<DisCussPicCommentModel>();
        line->initWithEmotionsStr(picture);
        floor.lines.push_back(std::move(line));
    }
    insertOwnFloor(std::move(floor));
}

// MARK: Loading

void DiscussViewController::loadDisCussNewData()
{
    if (bbsType == DiscussKindDiscussion)
        startFirstPage();
}

void DiscussViewController::loadSeakNewData()
{
    if (bbsType == DiscussKindPictureRequest)
        startFirstPage();
}

void DiscussViewController::loadDisCussMoreData(std::int64_t)
{
    if (bbsType == DiscussKindDiscussion)
        startFurtherPage();
}

void DiscussViewController::loadSeekMoreData(std::int64_t)
{
    if (bbsType == DiscussKindPictureRequest)
        startFurtherPage();
}

void DiscussViewController::reloadFirstPage()
{
    loadDisCussNewData();
    loadSeakNewData();
}

void DiscussViewController::loadMore()
{
    loadDisCussMoreData(m_lastId);
    loadSeekMoreData(m_lastId);
}

// The cursor, the order and the paging state stay those of the floors shown until a first page
// lands: a failed or superseded reload leaves the page able to go on paging where it was.
void DiscussViewController::startFirstPage()
{
    const PagedLoad::Token token = m_load.startFirstPage();
    const long order = m_askedTimeOrHot;
    auto block = kit::bindWeak(this, &DiscussViewController::handleFirstPage, token, order);
    if (bbsType == DiscussKindDiscussion)
        DuelingDetailRequestNetwork::getDisCussDetailData(topicId, themeId, 0, true, block);
    else
        DuelingDetailRequestNetwork::getDuelingDetailSeekData(topicId, themeId, 0, order, block);
}

void DiscussViewController::startFurtherPage()
{
    // A cursor that is not positive has nothing after it: asking again would start from the top.
    if (m_pagingEnded || m_lastId <= 0) {
        if (!m_load.isLoading() && m_thread.hasHead())
            m_table->showNoMoreContent();
        return;
    }
    auto token = m_load.startFurtherPage();
    if (!token)
        return;
    showPagingFooter(true);
    auto block = kit::bindWeak(this, &DiscussViewController::handleFurtherPage, *token);
    if (bbsType == DiscussKindDiscussion)
        DuelingDetailRequestNetwork::getMoreDisCussDetailData(topicId, themeId, m_lastId, true, block);
    else
        DuelingDetailRequestNetwork::getMoreDuelingDetailSeekData(topicId, themeId, m_lastId, m_timeOrHot, block);
}

void DiscussViewController::handleFirstPage(PagedLoad::Token token, long order, bool success, const kit::Json&, std::int64_t cursor,
    const ReplyResult& result, std::int64_t, const std::shared_ptr<DisCussPostTopModel>& head,
    const ModelList<DisCussPicCommentModel>& headLines, const Headings& headings, const Lines& lines)
{
    if (!m_load.end(token))
        return;
    m_table->doneLoadingTableViewData();
    m_table->setIsPullDownComplete(true);
    if (!success || !head) {
        // The next reload asks in the order shown again.
        m_askedTimeOrHot = m_timeOrHot;
        // A reply waiting for the theme ends with this failure; its message then says it for
        // the page.
        if (!composerThemeKnown() && m_composer && m_composer->themeFailed(result))
            showPagingFooter(false);
        else
            showLoadFailure(result);
        return;
    }
    m_timeOrHot = order;
    m_isTime = order == 2;
    showOrder();
    // The head row is measured before its cell is configured: its tags are in place from the
    // start, so its body is whole on first display.
    head->isTop = isTop;
    head->isEssence = isEssence;
    head->isDisCuss = isDisCuss;
    m_thread.head = head;
    m_thread.headLines = headLines;
    m_thread.floors = zipFloors(headings, lines);
    markFloorHeaders(m_thread.floors, head.get(), isDisCuss);
    // A page opened without its theme (the pinned post) takes the theme the thread belongs to.
    if (themeId == 0 && head->themeId != 0)
        themeId = head->themeId;
    // A first page that is the last starts no paging from an older cursor.
    m_lastId = 0;
    takeCursor(cursor);
    reloadTable();
    if (m_composer)
        m_composer->themeArrived();
}

void DiscussViewController::composerLearnTheme()
{
    // A first page already out brings the theme; only a failed one is asked again.
    if (!composerThemeKnown() && !m_load.isFirstPageOut())
        reloadFirstPage();
}

void DiscussViewController::handleFurtherPage(PagedLoad::Token token, bool success, std::int64_t cursor, const ReplyResult& result,
    const Headings& headings, const Lines& lines)
{
    if (!m_load.end(token))
        return;
    m_table->doneLoadingTableViewData();
    if (!success) {
        showLoadFailure(result);
        return;
    }
    std::vector<DiscussFloor> delivered = zipFloors(headings, lines);
    markFloorHeaders(delivered, m_thread.head.get(), isDisCuss);
    if (!delivered.empty()) {
        // The user's own floors now come from the server in their own place.
        removeFloorsByIdentity(m_thread.floors, m_localFloors);
        m_thread.floors.insert(m_thread.floors.end(), delivered.begin(), delivered.end());
    }
    m_localFloors.clear();
    takeCursor(cursor);
    reloadTable();
}

void DiscussViewController::takeCursor(std::int64_t cursor)
{
    m_pagingEnded = cursor <= 0;
    if (m_pagingEnded) {
        m_table->endPaging();
        return;
    }
    m_lastId = cursor;
    m_table->setIsMore(true);
    showPagingFooter(false);
}

// The footer holds the empty-reply view as well, so it is never hidden once the head post is
// shown: "没有更多内容了" at the end, else "正在加载" with its spinner (taps ignored while a page
// is out).
void DiscussViewController::showPagingFooter(bool loading)
{
    auto footer = m_table->moreButton();
    if (!footer)
        return;
    if (m_pagingEnded) {
        m_table->showNoMoreContent();
        return;
    }
    PagedListFooter::stopLoading(*footer, !m_thread.hasHead(), true);
    if (loading)
        PagedListFooter::startLoading(*footer);
}

void DiscussViewController::showLoadFailure(const ReplyResult& result)
{
    showPagingFooter(false);
    UIUtilTool::showHUD(ReplyReader::failureMessage(result, kDiscussOffline), 1.0, *view());
}

// MARK: Order, theme link, taps

// The buttons keep showing the order of the floors on screen until the floors of the order
// asked for arrive.
void DiscussViewController::hotButtonClick()
{
    m_askedTimeOrHot = 1;
    startFirstPage();
}

void DiscussViewController::timeButtonClick()
{
    m_askedTimeOrHot = 2;
    startFirstPage();
}

void DiscussViewController::pushToThemePageAction()
{
    if (auto* nav = navigationController())
        openThemePage(*nav, themeId, themeTitle);
}

void DiscussViewController::headViewtapAction()
{
    if (m_composer)
        m_composer->closeKeyboards();
}

void DiscussViewController::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) { headViewtapAction(); }

// MARK: Table

// Everything the table shows that is not an answer to its questions is set here, before it asks:
// the empty-reply view in its footer and the like footers of the floors still shown.
void DiscussViewController::reloadTable()
{
    syncEmptyReplyView();
    std::erase_if(m_likeFooters, [&](const auto& entry) {
        const auto& model = entry.first;
        if (model == m_thread.head)
            return false;
        return std::none_of(m_thread.floors.begin(), m_thread.floors.end(), [&](const DiscussFloor& f) { return f.top == model; });
    });
    m_table->reloadData();
}

void DiscussViewController::syncEmptyReplyView()
{
    auto footer = m_table->tableFooterView();
    if (!footer)
        return;
    auto existing = footer->viewWithTag(NoDataImageView::kTag);
    if (!m_thread.floors.empty()) {
        if (existing)
            existing->removeFromSuperview();
        return;
    }
    if (m_thread.hasHead() && !existing) {
        auto empty = std::make_shared<NoDataImageView>(kit::Rect {0, 0, screenWidth(), NoDataImageView::kHeight});
        empty->setTag(NoDataImageView::kTag);
        footer->addSubview(empty);
    }
}

std::size_t DiscussViewController::numberOfSectionsInTableView(kit::TableView&)
{
    if (bbsType != DiscussKindPictureRequest && bbsType != DiscussKindDiscussion)
        return 0;
    if (!m_thread.floors.empty())
        return m_thread.floors.size() + 1;
    return m_thread.hasHead() ? 1 : 0;
}

std::size_t DiscussViewController::numberOfRowsInSection(kit::TableView&, std::size_t section)
{
    if (bbsType != DiscussKindPictureRequest && bbsType != DiscussKindDiscussion)
        return 0;
    if (section == 0)
        return m_thread.hasHead() ? 1 + m_thread.headLines.size() : 0;
    return section - 1 < m_thread.floors.size() ? m_thread.floors[section - 1].lines.size() + 1 : 0;
}

std::shared_ptr<kit::TableViewCell> DiscussViewController::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& ip)
{
    const std::size_t s = ip.section, r = ip.row;
    std::shared_ptr<kit::TableViewCell> cell;
    if (s == 0 && r == 0 && m_thread.hasHead()) {
        auto top = std::static_pointer_cast<DisCussTopTableViewCell>(table.dequeueReusableCell(DisCussTopTableViewCell::reuseIdentifier, ip));
        top->setDisCussTopModel(m_thread.head);
        cell = top;
    } else if (s >= 1 && r == 0 && s - 1 < m_thread.floors.size()) {
        auto header = std::static_pointer_cast<DisCussCommentTopTableViewCell>(
            table.dequeueReusableCell(DisCussCommentTopTableViewCell::reuseIdentifier, ip));
        header->setDisCussTopModel(m_thread.floors[s - 1].top);
        cell = header;
    } else if (auto line = m_thread.lineAt(s, r)) {
        // A text line shows as text on both kinds of page; only a picture gets the picture cell.
        if (line->emotionsStr.empty()) {
            auto text = std::static_pointer_cast<DisCussCommentTextTableViewCell>(
                table.dequeueReusableCell(DisCussCommentTextTableViewCell::reuseIdentifier, ip));
            text->setDisCussComModel(line);
            cell = text;
        } else {
            auto picture = std::static_pointer_cast<DisCussCommentTableViewCell>(
                table.dequeueReusableCell(DisCussCommentTableViewCell::reuseIdentifier, ip));
            picture->setCommentTableViewCellDelegate(kit::weakFrom(this));
            picture->setDisCussComModel(line);
            cell = picture;
        }
    }
    if (!cell)
        return std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kFallbackCell);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    return cell;
}

std::optional<double> DiscussViewController::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& ip)
{
    return DiscussHeights::row(m_thread, bbsType, ip.section, ip.row, screenWidth());
}

std::optional<double> DiscussViewController::heightForHeaderInSection(kit::TableView&, std::size_t section)
{
    return DiscussHeights::header(section);
}

std::optional<double> DiscussViewController::heightForFooterInSection(kit::TableView&, std::size_t section)
{
    return DiscussHeights::footer(section);
}

std::shared_ptr<kit::View> DiscussViewController::viewForHeaderInSection(kit::TableView&, std::size_t section)
{
    return section == 1 ? m_commentHeader : nullptr;
}

std::shared_ptr<kit::View> DiscussViewController::viewForFooterInSection(kit::TableView&, std::size_t section)
{
    std::shared_ptr<DisCussPostTopModel> model;
    if (section == 0)
        model = m_thread.head;
    else if (section - 1 < m_thread.floors.size())
        model = m_thread.floors[section - 1].top;
    if (!model) {
        LikeFooter unbound = makeLikeFooter(section);
        bindLikeButton(*unbound.button, unbound.button->disModel, false);
        return unbound.view;
    }
    auto& footer = m_likeFooters[model];
    if (!footer.view)
        footer = makeLikeFooter(section);
    bindLikeButton(*footer.button, model, section != 0);
    return footer.view;
}

// The "评论" strip over the first floor, made once: it holds the order buttons of a picture
// request, whose colours follow the order shown.
void DiscussViewController::initCommentHeader()
{
    const double W = screenWidth();
    m_commentHeader = std::make_shared<kit::View>(kit::Rect {0, 0, W, DiscussHeights::kSectionHeader});
    m_commentHeader->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &DiscussViewController::headViewtapAction)));
    auto strip = std::make_shared<kit::View>(kit::Rect {0, 10, W, 38});
    strip->setBackgroundColor(kit::Color::white());
    m_commentHeader->addSubview(strip);
    if (bbsType == DiscussKindPictureRequest) {
        auto order = std::make_shared<kit::ImageView>(kit::Rect {W - 15 - 76, 7, 76, 24});
        order->setImage(kit::Image::named("hotAndTime.png"));
        order->setUserInteractionEnabled(true);
        order->addSubview(m_hotButton);
        auto separator = std::make_shared<kit::View>(kit::Rect {38, 4, 1, 16});
        separator->setBackgroundColor(hexColor(0xECECEC));
        order->addSubview(separator);
        order->addSubview(m_timeButton);
        strip->addSubview(order);
    }
    auto line = std::make_shared<kit::View>(kit::Rect {0, 37.5, W, 0.5});
    line->setBackgroundColor(hexColor(0xECECEC));
    strip->addSubview(line);
    auto title = std::make_shared<kit::Label>(kit::Rect {15, 0, 100, 43});
    title->setText("评论");
    title->setFont(systemFont(15));
    title->setTextColor(hexColor(0x646464));
    strip->addSubview(title);
}

// A footer with its like button, not yet showing any model: the head post's (section 0) spans
// the width with its separator, a floor's is inset.
DiscussViewController::LikeFooter DiscussViewController::makeLikeFooter(std::size_t section)
{
    const double W = screenWidth();
    auto footer = std::make_shared<kit::View>(kit::Rect {0, 0, W, DiscussHeights::kFooter});
    footer->setBackgroundColor(kit::Color::white());
    footer->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &DiscussViewController::headViewtapAction)));
    auto button = std::make_shared<ZanButton>(kit::Rect {W - 15 - 63, 12.5, 63, 28});
    // The sender is the like button itself.
    button->addTarget(this, kit::TouchUpInside,
        kit::bindWeak(this, [](DiscussViewController& self, kit::Control& sender) { self.zanClick(static_cast<ZanButton&>(sender)); }));
    footer->addSubview(button);
    auto separator = std::make_shared<kit::View>(section == 0 ? kit::Rect {0, 52.5, W, 0.5} : kit::Rect {15, 52.5, W - 30, 0.5});
    separator->setBackgroundColor(hexColor(0xECECEC));
    footer->addSubview(separator);
    return {footer, button};
}

// The button shows the model's count as it is now, so a footer shown again reads it afresh.
void DiscussViewController::bindLikeButton(ZanButton& button, const std::shared_ptr<DisCussPostTopModel>& model, bool isComment)
{
    button.likeNumbers = model->likeCount;
    button.disModel = model;
    button.isComment = isComment;
    button.showCount(screenWidth() - 15);
    // The user's own new floor has no id until the server's copy replaces it with the next page.
    button.setEnabled(button.canSend());
}

// Only the reply table's own scrolling drives its refresh header and its load-more; other scroll
// views that report to the page (the composer's picture pages) are not passed on.
void DiscussViewController::scrollViewDidScroll(kit::ScrollView& scrollView)
{
    if (m_table && &scrollView == m_table.get())
        m_table->scrollViewDidScroll(scrollView);
}

void DiscussViewController::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate)
{
    if (m_table && &scrollView == m_table.get())
        m_table->scrollViewDidEndDragging(scrollView, willDecelerate);
}

void DiscussViewController::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    if (m_table && &scrollView == m_table.get())
        m_table->scrollViewDidEndDecelerating(scrollView);
}

// MARK: Likes

void DiscussViewController::zanClick(ZanButton& button)
{
    if (!button.isClickFinish || !button.canSend())
        return;
    button.isClickFinish = false;
    auto model = button.disModel;
    const bool like = !model->isLike;
    // The answer updates the button it came from, even when the table has rebuilt its footers
    // since; a rebuilt footer reads the model afresh.
    auto held = std::static_pointer_cast<ZanButton>(button.shared_from_this());
    auto done = [held, like](bool accepted) {
        held->isClickFinish = true;
        if (!accepted)
            return;
        held->disModel->isLike = like;
        // A count never goes below 0, whatever the server and the page disagreed on.
        held->likeNumbers = like ? held->likeNumbers + 1 : std::max<std::int64_t>(0, held->likeNumbers - 1);
        held->disModel->likeCount = held->likeNumbers;
        held->showCount(held->right());
    };
    if (like)
        DuelingDetailRequestNetwork::posLikeAction(model->topicId, model->themeId, model->commentId, button.isComment, done);
    else
        DuelingDetailRequestNetwork::posUnLikeAction(model->topicId, model->themeId, model->commentId, button.isComment, done);
}

// MARK: Picture actions

void DiscussViewController::postImageTapClick(DisCussCommentTableViewCell& cell)
{
    for (const auto& line : m_thread.allLines())
        line->isShowButton = false;
    cell.senderButton()->setHidden(false);
    cell.collectionButton()->setHidden(false);
    if (auto line = cell.disCussComModel())
        line->isShowButton = true;
    m_table->reloadData();
}

void DiscussViewController::recordPicture(const std::string& key, const std::string& address)
{
    LocalSaveModelPicModel row;
    row.imageName = key;
    row.imageUrl = address;
    SQLiteManager::shareSQLiteManager().updateNearBy(row);
    // The composer's pages and the other screens follow the store's notification.
    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
}

// The share sheet's and the album's picture: the line's file (a GIF saved or sent is that GIF),
// what the line showed only for a thumbnail.
StandardShare::Picture DiscussViewController::sharedPicture(const kit::PictureFile& file, const kit::ImagePtr& shown)
{
    StandardShare::Picture picture;
    picture.file = file;
    picture.image = shown;
    picture.sendsUsageEvents = false;
    picture.title = "分享图片";
    picture.confirmsSave = true;
    picture.view = view();
    return picture;
}

void DiscussViewController::sendButtonDone(const kit::PictureFile& file, const std::string& key, const kit::ImagePtr& shown)
{
    if (file.empty() || key.empty())
        return;
    recordPicture(key, file.address);
    shareHandler = StandardShare::presentDiscuss(StandardShare::discussHandler(sharedPicture(file, shown)));
}

void DiscussViewController::collectButtonDone(const kit::PictureFile& file, const std::string& key, const kit::ImagePtr& shown)
{
    if (file.empty() || key.empty())
        return;
    // A picture the favourites hold already (posted again at a new address) is not saved again.
    const StandardShare::Picture album = sharedPicture(file, shown);
    collectPicture({file.address, key, nullptr}, view(), &album);
    // Whichever cell shows the line now (a reload may have moved it) shows it collected.
    refreshCollectButtons();
}

void DiscussViewController::refreshCollectButtons()
{
    if (!m_table)
        return;
    for (const auto& visible : m_table->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<DisCussCommentTableViewCell>(visible))
            cell->refreshCollectButton();
}

void DiscussViewController::longPressClick(DisCussCommentTableViewCell& cell)
{
    auto pressed = cell.disCussComModel();
    auto* nav = navigationController();
    if (!m_longPressClickEnable || !pressed || !nav)
        return;
    m_longPressClickEnable = false;
    auto viewer = std::make_shared<PreviewViewController>();
    viewer->img = cell.picture();
    // No file is handed over: the line keeps none, and the viewer fetches it by its address.
    viewer->imageNameUrl = pictureAddress(pressed->emotionsStr);
    viewer->themeId = themeId;
    // The viewer opens at the pressed line by its position among the page's pictures.
    auto rowOf = [](const DisCussPicCommentModel& line) {
        auto row = std::make_shared<DuelDetailComListModel>();
        row->emotionString = line.emotionsStr;
        row->emotionStringMemoryCache = line.emotionStringMemoryCache;
        return row;
    };
    bool found = false;
    for (const auto& line : m_thread.allLines()) {
        if (line->emotionsStr.empty())
            continue;
        auto row = rowOf(*line);
        if (line == pressed) {
            viewer->index = viewer->dataList->size();
            row->img = cell.picture();
            found = true;
        }
        viewer->dataList->push_back(row);
    }
    if (!found) {
        // A line the page no longer holds (its lines were replaced under the cell): the viewer
        // shows the pressed picture alone, never another line's.
        auto row = rowOf(*pressed);
        row->img = cell.picture();
        viewer->dataList->assign(1, row);
        viewer->index = 0;
    }
    viewer->lastId = m_lastId;
    viewer->topicId = topicId;
    viewer->isFavorite = !SQLiteManager::shareSQLiteManager().isFavouritePicture(pressed->pictureKey, pictureAddress(pressed->emotionsStr));
    if (bbsType == DiscussKindDiscussion) {
        viewer->isfromWhere = 3;
    } else if (bbsType == DiscussKindPictureRequest) {
        viewer->isfromWhere = 2;
        viewer->timeOrHot = m_timeOrHot;
    }
    nav->pushViewController(viewer, true);
}

} // namespace mirel
