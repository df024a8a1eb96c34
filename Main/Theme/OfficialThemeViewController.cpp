#include "Main/Theme/OfficialThemeViewController.h"

#include "Kit/Core/Weak.h"
#include "Main/Network/DuelIngModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

void OfficialThemeViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    initEssenceTableView();
}

void OfficialThemeViewController::initEssenceTableView()
{
    m_essenceTableView = std::make_shared<EssenceTableView>(kit::Rect {0, 0, screenWidth(), screenHeight() - topBarsHeight},
        kit::TableViewStyle::Grouped);
    view()->addSubview(m_essenceTableView);
    m_essenceTableView->setIsPullUpComplete(true);
    loadNewEssenceData();
    // A new first page supersedes a further page that may still be out, so the pull-up opens.
    m_essenceTableView->setPullDownReload(kit::bindWeak(this, [](OfficialThemeViewController& self) {
        self.loadNewEssenceData();
        self.m_essenceTableView->setIsPullUpComplete(true);
    }));
    m_essenceTableView->setPullUpBlock(kit::bindWeak(this, [](OfficialThemeViewController& self, BaseTableView& list) {
        if (!list.isPullUpComplete())
            return;
        list.setIsPullUpComplete(false);
        self.loadMoreEssenceData();
    }));
}

void OfficialThemeViewController::loadNewEssenceData() { loadNewEssenceDataWithLastId(0); }

void OfficialThemeViewController::loadMoreEssenceData()
{
    auto& list = *m_essenceTableView;
    if (m_reachedEnd || m_lastId <= 0 || m_load.isFirstPageOut()) {
        // Nothing to ask for: no further page, or the first page is still out (its answer
        // resets the footer). Asking with 0 would bring the first page back as a further one.
        list.setIsPullUpComplete(true);
        if (m_reachedEnd)
            list.endPaging();
        else
            list.stopLoading();
        return;
    }
    loadNewEssenceDataWithLastId(m_lastId);
}

void OfficialThemeViewController::loadNewEssenceDataWithLastId(std::int64_t lastId)
{
    PagedLoad::Token token = 0;
    if (lastId == 0) {
        token = m_load.startFirstPage();
    } else if (auto further = m_load.startFurtherPage()) {
        token = *further;
    } else {
        m_essenceTableView->setIsPullUpComplete(true);
        return;
    }
    DuelIngModel::getDuelingEssenceDataWithLastId(lastId, m_type, kit::bindWeak(this, [token, lastId](OfficialThemeViewController& self,
        bool success, const kit::Json& list, const std::optional<ModelList<TopPostModel>>&, std::int64_t next, const ReplyResult& result) {
        self.pageReplied(token, lastId, success, list, next, result);
    }));
}

void OfficialThemeViewController::pageReplied(PagedLoad::Token token, std::int64_t requested, bool success, const kit::Json& list,
    std::int64_t next, const ReplyResult& result)
{
    if (!m_load.end(token))
        return; // a pull-down came after it: this page belongs to an older list
    if (!success) {
        tableViewRefreshFailureData(&result);
        return;
    }
    ModelList<PostListModel> posts;
    if (list.is_array()) {
        for (const kit::Json& entry : list) {
            // Only dictionaries are posts; anything else in the list is skipped.
            if (entry.is_object())
                posts.push_back(PostListModel::initWithDictionary(entry));
        }
    }
    if (posts.empty()) {
        // An empty page ends the paging, without a message.
        m_reachedEnd = true;
        tableViewRefreshFailureData(nullptr);
        return;
    }
    m_dataArr = std::move(posts);
    m_lastId = next;
    if (requested == 0) {
        m_reachedEnd = false;
        reLoadData();
        m_essenceTableView->setIsPullDownComplete(true);
    } else {
        loadData();
        m_essenceTableView->setIsPullUpComplete(true);
    }
    if (next <= 0) {
        // No cursor to go on from: asking with it would start the list over, so this was the
        // last page.
        m_reachedEnd = true;
        m_essenceTableView->endPaging();
    }
}

void OfficialThemeViewController::reLoadData()
{
    auto& list = *m_essenceTableView;
    auto rows = std::make_shared<DataList>();
    for (const auto& post : m_dataArr)
        rows->push_back(post);
    list.setDataList(rows);
    list.setIsMore(true);
    list.stopLoading();
    list.reloadData();
    list.doneLoadingTableViewData();
}

void OfficialThemeViewController::loadData()
{
    auto& list = *m_essenceTableView;
    for (const auto& post : m_dataArr)
        list.dataList()->push_back(post);
    list.reloadData();
    list.stopLoading();
}

void OfficialThemeViewController::tableViewRefreshFailureData(const ReplyResult* result)
{
    auto& list = *m_essenceTableView;
    list.doneLoadingTableViewData();
    list.endPaging();
    list.setIsPullDownComplete(true);
    if (!result)
        return;
    UIUtilTool::showHUD(ReplyReader::failureMessage(*result, noNetworkText, serverErrorText), 1.0, *view());
}

} // namespace mirel
