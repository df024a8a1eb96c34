/*
 * Loads a theme's members page by page and shows them in one table, merged into groups. Each
 * request takes a token from m_load and carries a cursor. The reply handler checks that token,
 * keeps the page in m_memberArr, merges it into an empty list or into the groups on show, then
 * moves m_lastId on or ends the paging. The table has to exist before the first request, because
 * request and reply both use it without a check.
 */
#include "Main/Theme/MemberViewController.h"

#include "Kit/Core/Weak.h"
#include "Main/Network/LoginModel.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Theme/ThemeReplyText.h"

namespace mirel {

void MemberViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("主题成员");
    m_memberArr.clear();
    // -1 means that no cursor has come yet; load-more asks for nothing until a reply has stored
    // one above 0.
    m_lastId = -1;
    initThemeMemberTableView();
}

void MemberViewController::initThemeMemberTableView()
{
    m_memberTableView = std::make_shared<MemberTableView>(kit::Rect {0, 0, screenWidth(), screenHeight() - topBarsHeight},
        kit::TableViewStyle::Grouped);
    if (LoginModel::storedTicket())
        getNewMemberNetWorkRequestWithLastId(0);
    m_memberTableView->setMemberNum(m_memberNum);
    view()->addSubview(m_memberTableView);
    m_memberTableView->setIsPullUpComplete(true);
    m_memberTableView->setPullUpBlock(kit::bindWeak(this, [](MemberViewController& self, BasePullUpTableView&) { self.loadNetWorkMoreMemberData(); }));
}

void MemberViewController::loadNetWorkMoreMemberData()
{
    auto& table = *m_memberTableView;
    if (m_load.isLoading())
        return; // the footer stays busy until the page out answers
    if (m_reachedEnd || m_lastId <= 0) {
        // No page to ask for: before the first page, or after the last one.
        table.setIsMore(false);
        if (m_reachedEnd)
            table.showNoMoreContent();
        else
            table.stopLoading();
        return;
    }
    getNewMemberNetWorkRequestWithLastId(m_lastId);
}

void MemberViewController::getNewMemberNetWorkRequestWithLastId(std::int64_t lastId)
{
    if (lastId < 0)
        return;
    PagedLoad::Token token = 0;
    if (lastId == 0) {
        // A first page always gets a token, while a further page goes out only if startFurtherPage
        // hands one over; otherwise the table's pull-up flag is left alone.
        token = m_load.startFirstPage();
        m_reachedEnd = false;
    } else if (auto further = m_load.startFurtherPage()) {
        token = *further;
    } else {
        return;
    }
    m_memberTableView->setIsPullUpComplete(false);
    FollowThemeHttpManager::getMembercListFollowThemeWithThemeId(m_themeId, lastId,
        kit::bindWeak(this, &MemberViewController::pageReplied, token, lastId));
}

void MemberViewController::pageReplied(PagedLoad::Token token, std::int64_t requested, bool success,
    const std::optional<FollowThemeHttpManager::MemberSections>& sections, std::int64_t next, const kit::Json& reply)
{
    // A reply whose token m_load turns down stops here, before the table, the cursor or the groups
    // change.
    if (!m_load.end(token))
        return;
    auto& table = *m_memberTableView;
    table.setIsPullUpComplete(true);
    if (!success) {
        // The groups shown stay; a later scroll to the end asks for the same page again.
        table.endPaging();
        UIUtilTool::showHUD(replyMessageOr(reply, serverErrorText), 1.0, *view());
        return;
    }
    m_memberArr = sections.value_or(FollowThemeHttpManager::MemberSections {});
    if (requested == 0)
        reLoadMemberData();
    else
        loadMemberData();
    // A reply with next 57 makes the following scroll ask with 57. A reply with 0 leaves m_lastId
    // as it was, and m_reachedEnd then blocks further requests.
    if (next > 0) {
        m_lastId = next;
        table.setIsMore(true);
        table.stopLoading();
    } else {
        // The last page: shown like any other, and the paging ends with it.
        endPaging();
    }
}

void MemberViewController::endPaging()
{
    // The failure branch of pageReplied calls the table's endPaging directly and not this method,
    // so a failed page does not set the flag.
    m_reachedEnd = true;
    m_memberTableView->endPaging();
}

void MemberViewController::reLoadMemberData() { showMergedGroups({}); }

void MemberViewController::loadMemberData()
{
    // The merge starts from the groups already on show; rows for which groupAt gives null are left
    // out.
    std::vector<std::shared_ptr<MemberGroup>> groups;
    for (std::size_t i = 0; i < m_memberTableView->dataList()->size(); ++i) {
        if (auto group = m_memberTableView->groupAt(i))
            groups.push_back(group);
    }
    showMergedGroups(std::move(groups));
}

void MemberViewController::showMergedGroups(std::vector<std::shared_ptr<MemberGroup>> groups)
{
    auto& table = *m_memberTableView;
    mergeMemberGroups(groups, m_memberArr);
    auto rows = std::make_shared<DataList>();
    for (auto& group : groups)
        rows->push_back(group);
    table.setDataList(rows);
    table.setMemberNum(m_memberNum);
    table.reloadData();
}

} // namespace mirel
