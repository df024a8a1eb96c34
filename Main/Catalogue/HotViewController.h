#pragma once

#include "Main/Catalogue/HotTemplateView.h"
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

// "热门模板": two ranked template grids under a two-segment switch, the templates popular now
// ("当前流行模版") and the templates used most ("使用最多模版"). Both lists load when the screen
// opens, each by one request ("cls" 0 or 1) and again by pulling its grid down; there is no
// paging. Switching segments only shows the other grid: it keeps its rows and scroll position
// and sends nothing.
//
// Each segment's list has its own generation: a reply, or the reload queued after it, acts only
// on its own grid and list, and only while no later request of that segment has started.
class HotViewController : public BaseViewController {
public:
    ~HotViewController() override;
    const char* className() const override { return "HotViewController"; }

    void viewDidLoad() override;

    void loadCurrentHotTemplateCollectionViewData();
    void loadCurrentMostTemplateCollectionViewData();
    void reloadHotData();
    void reloadMostUsedTempData();
    void segmentAction(kit::Control& sender);

    const std::shared_ptr<CSSegment>& mySegment() const { return m_mySegment; }
    const std::shared_ptr<CurrentHotTemplateView>& curHotTempView() const { return m_curHotTempView; }
    const std::shared_ptr<MostUsedTemplateView>& mostUsedTempView() const { return m_mostUsedTempView; }
    const ModelList<CategoryHotModel>& hotArrs() const { return m_hotArrs; }
    const ModelList<CategoryHotModel>& mostUsedArrs() const { return m_mostUsedArrs; }

    static constexpr const char* hotFailureText = "获取当前流行模板数据失败：没有网络！";
    static constexpr const char* mostUsedFailureText = "获取使用最多模板数据失败：没有网络！";
    static constexpr const char* serverErrorText = "抱歉，服务器出错啦！";

private:
    void initSubViews();
    void initCurrentHotTemplateView();
    void initMostUsedTemplateView();
    std::shared_ptr<HotTemplateView> makeGrid(long sequence);
    HotTemplateView& grid(long sequence);
    ModelList<CategoryHotModel>& list(long sequence);
    void loadSegment(long sequence);
    void handleReply(long sequence, PagedLoad::Token generation, const std::optional<ModelList<CategoryHotModel>>& templates,
        const ReplyResult& result);

    std::shared_ptr<CSSegment> m_mySegment;
    std::shared_ptr<CurrentHotTemplateView> m_curHotTempView;
    std::shared_ptr<MostUsedTemplateView> m_mostUsedTempView;
    ModelList<CategoryHotModel> m_hotArrs;
    ModelList<CategoryHotModel> m_mostUsedArrs;
    std::array<PagedLoad, 2> m_loads {}; // one per segment, one page each
};

} // namespace mirel
