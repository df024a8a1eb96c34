#pragma once

#include "Main/Model/ModelList.h"
#include "Main/Model/PostListModel.h"
#include "Main/Network/ServerReply.h"
#include "Main/PostRows/EssenceTableView.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/PagedLoad.h"

#include <cstdint>
#include <memory>

namespace mirel {

// A featured theme's post list: the plaza's main feed (type 0, the first card) or its essence
// feed (any other type), paged by cursor, with pull-down refresh and pull-up loading. The
// title is the featured theme's. Paging goes on while a page brings posts and a cursor above 0;
// a pull-down makes every load before it stale.
class OfficialThemeViewController : public BaseViewController {
public:
    static constexpr const char* noNetworkText = "获取数据失败：没有网络!";
    static constexpr const char* serverErrorText = "抱歉，服务器出错啦!";

    const char* className() const override { return "OfficialThemeViewController"; }

    long type() const { return m_type; }
    void setType(long type) { m_type = type; }

    void viewDidLoad() override;
    void loadNewEssenceData();
    void loadMoreEssenceData();

    const std::shared_ptr<EssenceTableView>& essenceTableView() const { return m_essenceTableView; }
    std::int64_t lastId() const { return m_lastId; }
    bool reachedEnd() const { return m_reachedEnd; }
    bool isLoading() const { return m_load.isLoading(); }

private:
    void initEssenceTableView();
    void loadNewEssenceDataWithLastId(std::int64_t lastId);
    void pageReplied(PagedLoad::Token token, std::int64_t requested, bool success, const kit::Json& list, std::int64_t next,
        const ReplyResult& result);
    void reLoadData();
    void loadData();
    void tableViewRefreshFailureData(const ReplyResult* result);

    long m_type = 0;
    std::int64_t m_lastId = 0;
    bool m_reachedEnd = false;
    ModelList<PostListModel> m_dataArr;
    std::shared_ptr<EssenceTableView> m_essenceTableView;
    PagedLoad m_load;
};

} // namespace mirel
