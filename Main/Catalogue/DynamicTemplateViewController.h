#pragma once

#include "Main/Catalogue/DynamicCollectionView.h"
#include "Main/Model/CategoryHotModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Network/ServerReply.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/PagedLoad.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace kit {
class Control;
}

namespace mirel {

class CSSegment;

// "动态模板": animated templates in two segments, the newest ("最新") and the hottest ("最热"),
// each in its own grid paged by the server's cursor: pulling down starts again from the first
// page, pulling up appends the page after the segment's cursor. Both segments load when the
// screen opens; switching segments only shows the other grid, which keeps its rows, cursor and
// scroll position.
//
// Each segment's list has its own generation, started anew by every first-page request: the
// reply of an earlier request (a pull-up still out when the list was pulled down) and the reload
// queued after a reply change nothing once superseded, and a pull-up waits while a first page
// is out, so a page of the old chain never lands after the fresh first page and the cursor
// always belongs to the list shown.
class DynamicTemplateViewController : public BaseViewController {
public:
    ~DynamicTemplateViewController() override;
    const char* className() const override { return "DynamicTemplateViewController"; }

    void viewDidLoad() override;

    void loadCurrentHotTemplateCollectionViewData(std::int64_t lastId);
    void loadCurrentMostTemplateCollectionViewData(std::int64_t lastId);
    void reloadHotData();
    void reloadMostUsedTempData();
    void segmentAction(kit::Control& sender);

    const std::shared_ptr<CSSegment>& mySegment() const { return m_mySegment; }
    const std::shared_ptr<DynamicCollectionView>& curHotTempView() const { return m_curHotTempView; }
    const std::shared_ptr<DynamicCollectionView>& mostUsedTempView() const { return m_mostUsedTempView; }
    const ModelList<CategoryHotModel>& hotArrs() const { return m_hotArrs; }
    const ModelList<CategoryHotModel>& mostUsedArrs() const { return m_mostUsedArrs; }
    // The cursors of segment 0 ("最新") and segment 1 ("最热").
    std::int64_t lastId1() const { return m_lastId1; }
    std::int64_t lastId0() const { return m_lastId0; }

    static constexpr const char* newestFailureText = "获取当前流行模板数据失败：没有网络！";
    static constexpr const char* hottestFailureText = "获取使用最多模板数据失败：没有网络！";
    static constexpr const char* serverErrorText = "抱歉，服务器出错啦！";

private:
    void initSubViews();
    void initCurrentHotTemplateView();
    void initMostUsedTemplateView();
    void makeGrid(long sequence);
    DynamicCollectionView& grid(long sequence);
    ModelList<CategoryHotModel>& list(long sequence);
    std::int64_t& cursor(long sequence);
    void loadSegment(long sequence, std::int64_t lastId);
    void handleReply(long sequence, PagedLoad::Token generation, std::int64_t lastId,
        const std::optional<ModelList<CategoryHotModel>>& templates, const ReplyResult& result);

    std::shared_ptr<CSSegment> m_mySegment;
    std::shared_ptr<DynamicCollectionView> m_curHotTempView;
    std::shared_ptr<DynamicCollectionView> m_mostUsedTempView;
    ModelList<CategoryHotModel> m_hotArrs;
    ModelList<CategoryHotModel> m_mostUsedArrs;
    std::int64_t m_lastId1 = 0;
    std::int64_t m_lastId0 = 0;
    std::array<PagedLoad, 2> m_loads {}; // one per segment
};

} // namespace mirel
