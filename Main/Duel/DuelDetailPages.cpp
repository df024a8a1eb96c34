#include "Main/Duel/DuelDetailViewController.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Duel/DuelMuteBanner.h"
#include "Main/Network/DuelingDetailModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <any>
#include <vector>

// The thread's pages: the first page and the further ones in either order, the pulls that ask
// for them, and the order switch.

namespace mirel {

namespace {
// A failed further page says so with the ASCII "!" the rest of this screen's texts keep.
constexpr const char* kThreadServerErrorAscii = "抱歉，服务器出错啦!";
// The banner "从上往下看" stays only when a first page fills the screen.
constexpr std::size_t kThreadBannerRows = 6;
} // namespace

// MARK: Pages

void DuelDetailViewController::newApiGetNewDuelDetailDataWithPostListId(std::int64_t, std::int64_t withThemeId, bool withTurn,
    std::int64_t withLastId)
{
    const PagedLoad::Token token = m_load.startFirstPage();
    // The thread asked for is always this screen's own.
    DuelingDetailModel::newApiGetDuelingDetailResultWithPostListId(postListId, withLastId, withThemeId, withTurn,
        kit::bindWeak(this, &DuelDetailViewController::handleFirstPage, token, withTurn));
}

void DuelDetailViewController::newApiGetMoreDuelDetailDataWithPostListId(std::int64_t, std::int64_t withThemeId, bool withTurn,
    std::int64_t withLastId)
{
    auto token = m_load.startFurtherPage();
    if (!token)
        return; // a first page or another page is out; its answer re-arms the pulls
    DuelingDetailModel::newApiGetDuelingDetailResultWithPostListId(postListId, withLastId, withThemeId, withTurn,
        kit::bindWeak(this, &DuelDetailViewController::handleFurtherPage, *token, withTurn));
}

void DuelDetailViewController::loadNewDuelDetailData(bool turn)
{
    newApiGetNewDuelDetailDataWithPostListId(postListId, m_themeId, turn, m_lastId);
}

void DuelDetailViewController::loadMoreDuelDetailData(bool turn)
{
    if (m_lastId < 0) {
        // The last page is in: the end of the list shows, with nothing more to ask.
        showEndOfList();
        return;
    }
    newApiGetMoreDuelDetailDataWithPostListId(postListId, m_themeId, turn, m_lastId);
}

void DuelDetailViewController::composerLearnTheme()
{
    // A first page already out brings the theme; only a failed one is asked again.
    if (!m_themeKnown && !m_load.isFirstPageOut())
        reloadFirstPage();
}

void DuelDetailViewController::reloadFirstPage()
{
    m_lastId = 0;
    loadNewDuelDetailData(m_turn);
}

void DuelDetailViewController::restartFromPull()
{
    // A first page already out is the page the pull asks for: asking again would drop its answer
    // on the way, and with it the theme a reply waits for. Its answer re-arms the pulls.
    if (m_load.isFirstPageOut())
        return;
    reloadFirstPage();
}

void DuelDetailViewController::pullDown()
{
    auto& list = *m_duelDetailTableView;
    list.setIsMore(true);
    if (!list.isPullDownComplete())
        return;
    if (m_turn) {
        // Older replies go in front of the newest page.
        if (m_lastId >= 0 && m_load.isLoading()) {
            list.doneLoadingTableViewData();
            return;
        }
        list.setIsPullDownComplete(false);
        loadMoreDuelDetailData(true);
    } else {
        list.setIsPullDownComplete(false);
        restartFromPull();
    }
}

void DuelDetailViewController::pullUp()
{
    auto& list = *m_duelDetailTableView;
    list.setIsMore(true);
    if (!list.isPullUpComplete())
        return;
    if (m_turn) {
        list.setIsPullUpComplete(false);
        restartFromPull();
    } else {
        if (m_lastId >= 0 && m_load.isLoading())
            return;
        list.setIsPullUpComplete(false);
        loadMoreDuelDetailData(false);
    }
}

void DuelDetailViewController::releaseGuards()
{
    m_duelDetailTableView->setIsPullDownComplete(true);
    m_duelDetailTableView->setIsPullUpComplete(true);
}

void DuelDetailViewController::showEndOfList()
{
    auto& list = *m_duelDetailTableView;
    releaseGuards();
    list.reloadData();
    list.endPaging();
    list.doneLoadingTableViewData();
}

void DuelDetailViewController::applyThreadFields(const kit::Json& reply)
{
    m_themeTitle = kit::readText(reply, "theme_title");
    m_themeId = kit::readInt64(reply, "theme_id");
    m_themeCover = kit::readText(reply, "theme_cover");
    m_leftTime = kit::readInt64(reply, "left_time");
    m_baned = kit::readInt64(reply, "baned");
    updateDetailTitleLabelBackView();
    // The banner follows every first page: a mute that has ended takes it away again.
    m_bandView->setHidden(m_baned != 1);
    if (m_baned == 1)
        updateJinyanLable();
}

void DuelDetailViewController::handleFirstPage(PagedLoad::Token token, bool turn, bool success,
    const std::optional<ModelList<DuelDetailComListModel>>& rows, std::int64_t cursor, const ReplyResult& result, std::int64_t owner)
{
    if (!m_load.end(token))
        return; // a later first page has started
    if (!success) {
        firstPageFailed(result);
        return;
    }
    const kit::Json& reply = ReplyReader::replyOf(result);
    applyThreadFields(reply);
    m_themeKnown = true;
    auto& list = *m_duelDetailTableView;
    list.originalPosterId = kit::readInt64(kit::readObject(reply, "owner_info"), "id");
    m_lastId = cursor;
    m_ownerId = owner;
    releaseGuards();
    showFirstPageRows(rows, turn);
    if (cursor == -1) {
        list.setIsMore(false);
        list.stopLoading();
    }
    if (m_composer)
        m_composer->themeArrived();
}

void DuelDetailViewController::firstPageFailed(const ReplyResult& result)
{
    auto& list = *m_duelDetailTableView;
    list.doneLoadingTableViewData();
    list.endPaging();
    releaseGuards();
    // A reply waiting for the theme ends with this failure; its message then says it for the page.
    const bool told = !m_themeKnown && m_composer && m_composer->themeFailed(result);
    // Only a thread that has never shown and that the server answered for is gone: a
    // network failure, or a failed reload of a thread already shown, keeps the screen.
    if (!ReplyReader::isError(result) && !m_firstClick) {
        if (hintBlock)
            hintBlock();
        if (auto* nav = navigationController(); nav && nav->topViewController().get() == this)
            nav->popViewControllerAnimated(true);
        return;
    }
    if (!told)
        UIUtilTool::showHUD(ReplyReader::failureMessage(result, offlineText), 1.0, *view());
}

void DuelDetailViewController::showFirstPageRows(const std::optional<ModelList<DuelDetailComListModel>>& rows, bool turn)
{
    auto& list = *m_duelDetailTableView;
    list.setIsMore(false);
    m_ownReplyRows.clear(); // the page holds the server's copy of the own replies
    list.dataList()->clear();
    if (rows)
        list.dataList()->assign(rows->begin(), rows->end());
    list.topicId = postListId;
    list.reloadData();
    const std::size_t count = list.dataList()->size();
    if (count == 0)
        list.endPaging();
    list.doneLoadingTableViewData();
    if (count > 0)
        list.scrollToRowAtIndexPath(kit::IndexPath::forRow(turn ? count - 1 : 0, 0), kit::TableViewScrollPosition::Bottom, false);
    if (!m_firstClick) {
        m_firstClick = true;
        m_lookDownFromUpView->setHidden(count < kThreadBannerRows);
    }
}

void DuelDetailViewController::handleFurtherPage(PagedLoad::Token token, bool turn, bool success,
    const std::optional<ModelList<DuelDetailComListModel>>& rows, std::int64_t cursor, const ReplyResult& result, std::int64_t owner)
{
    if (!m_load.end(token))
        return; // the list was replaced meanwhile
    auto& list = *m_duelDetailTableView;
    // Whatever the outcome, both pulls work again and the header stops.
    releaseGuards();
    list.doneLoadingTableViewData();
    if (!success) {
        list.stopLoading();
        UIUtilTool::showHUD(ReplyReader::failureMessage(result, offlineText, kThreadServerErrorAscii), 1.0, *view());
        return;
    }
    m_lastId = cursor;
    m_ownerId = owner;
    list.setIsMore(true);
    list.topicId = postListId;
    if (rows && !rows->empty()) {
        if (turn)
            insertOlderRows(*rows);
        else if (!m_ownReplyRows.empty())
            replaceOwnReplyRows(*rows);
        else
            appendLaterRows(*rows);
    }
    list.stopLoading();
}

void DuelDetailViewController::insertOlderRows(const ModelList<DuelDetailComListModel>& rows)
{
    auto& list = *m_duelDetailTableView;
    list.dataList()->insert(list.dataList()->begin(), rows.begin(), rows.end());
    list.reloadData();
    // The reader stays where they were: the last older row ends at the top.
    list.scrollToRowAtIndexPath(kit::IndexPath::forRow(rows.size() - 1, 0), kit::TableViewScrollPosition::Top, false);
}

void DuelDetailViewController::replaceOwnReplyRows(const ModelList<DuelDetailComListModel>& rows)
{
    // The own replies stood at the end of what was loaded, ahead of rows still to come:
    // they now come from the server in their own place.
    auto& list = *m_duelDetailTableView;
    auto& data = *list.dataList();
    std::erase_if(data, [&](const std::any& item) {
        auto* row = std::any_cast<std::shared_ptr<DuelDetailComListModel>>(&item);
        return row && std::ranges::find(m_ownReplyRows, *row) != m_ownReplyRows.end();
    });
    m_ownReplyRows.clear();
    data.insert(data.end(), rows.begin(), rows.end());
    list.reloadData();
}

void DuelDetailViewController::appendLaterRows(const ModelList<DuelDetailComListModel>& rows)
{
    auto& list = *m_duelDetailTableView;
    const std::size_t first = list.dataList()->size();
    list.dataList()->insert(list.dataList()->end(), rows.begin(), rows.end());
    std::vector<kit::IndexPath> paths;
    for (std::size_t i = 0; i < rows.size(); ++i)
        paths.push_back(kit::IndexPath::forRow(first + i, 0));
    list.beginUpdates();
    list.insertRowsAtIndexPaths(paths, kit::TableViewRowAnimation::Fade);
    list.endUpdates();
}

// MARK: Order

void DuelDetailViewController::setOrder(bool turn)
{
    m_turn = turn;
    m_lastId = 0;
    m_buttonRight->setSelected(!turn);
    m_buttonRight->setImage(kit::Image::named(turn ? "navbar_zhiding.png" : "navbar_zhidi.png"));
}

void DuelDetailViewController::turnClick()
{
    auto& list = *m_duelDetailTableView;
    const std::size_t count = list.dataList()->size();
    const bool toNewestFirst = m_buttonRight->isSelected();
    if (count > 0)
        list.scrollToRowAtIndexPath(kit::IndexPath::forRow(toNewestFirst ? 0 : count - 1, 0), kit::TableViewScrollPosition::Bottom, false);
    setOrder(toNewestFirst);
    loadNewDuelDetailData(m_turn);
    endComposing();
}

void DuelDetailViewController::lookDownFromUpDone()
{
    m_lookDownFromUpView->setHidden(true);
    setOrder(false);
    loadNewDuelDetailData(false);
}

} // namespace mirel
