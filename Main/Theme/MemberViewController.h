#pragma once

#include "Kit/Core/Json.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/PagedLoad.h"
#include "Main/Theme/MemberTableView.h"

#include <cstdint>
#include <memory>

namespace mirel {

// "主题成员": everyone in one theme, the founder and the administrators first, then the
// members, a page at a time as the user scrolls. Pages are merged by member level, so every
// record lands in its own group whatever page brought it. Paging goes on while the server
// answers with a cursor above 0; any other cursor ends it, and the page that came with it is
// shown. A cursor below 1 is never sent.
class MemberViewController : public BaseViewController {
public:
    static constexpr const char* serverErrorText = "抱歉，服务器出错啦！";

    const char* className() const override { return "MemberViewController"; }

    std::int64_t themeId() const { return m_themeId; }
    void setThemeId(std::int64_t themeId) { m_themeId = themeId; }
    std::int64_t memberNum() const { return m_memberNum; }
    void setMemberNum(std::int64_t number) { m_memberNum = number; }

    void viewDidLoad() override;
    // Asks for the page after `lastId` (0: the first page).
    void getNewMemberNetWorkRequestWithLastId(std::int64_t lastId);
    // The table's load-more: the next page when there is one and nothing is out.
    void loadNetWorkMoreMemberData();

    const std::shared_ptr<MemberTableView>& memberTableView() const { return m_memberTableView; }
    std::int64_t lastId() const { return m_lastId; }
    // No further page: the last one came with a cursor of 0 or below.
    bool reachedEnd() const { return m_reachedEnd; }
    bool isLoading() const { return m_load.isLoading(); }

private:
    void initThemeMemberTableView();
    void pageReplied(PagedLoad::Token token, std::int64_t requested, bool success,
        const std::optional<FollowThemeHttpManager::MemberSections>& sections, std::int64_t next, const kit::Json& reply);
    void reLoadMemberData();
    void loadMemberData();
    void endPaging();
    // Merges the page just come into `groups` by level and shows the result.
    void showMergedGroups(std::vector<std::shared_ptr<MemberGroup>> groups);

    std::int64_t m_themeId = 0;
    std::int64_t m_memberNum = 0;
    std::int64_t m_lastId = -1;
    bool m_reachedEnd = false;
    FollowThemeHttpManager::MemberSections m_memberArr;
    std::shared_ptr<MemberTableView> m_memberTableView;
    PagedLoad m_load;
};

} // namespace mirel
