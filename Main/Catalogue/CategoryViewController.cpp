/*
 * Fills a grid with the category list and keeps it in step with the newest load. Opening the
 * screen builds the grid and starts the first load; a pull-down starts the others through the same
 * method. A reply first passes the generation check, then a non-empty list is stored and handed to
 * the grid in a step queued on the main loop. Failed and empty replies skip that step and only end
 * the grid's loading state.
 */
#include "Main/Catalogue/CategoryViewController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Network/CategoryRequestNetwork.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

void CategoryViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("分类");
    m_coverArrs.clear();
    initSubviews();
}

void CategoryViewController::initSubviews()
{
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->sectionInset = {0, 11, 0, 11};
    m_coverCollectionView = std::make_shared<CategoryCoverCollectionView>(kit::Rect {0, 0, screenWidth(), screenHeight() - 64}, layout);
    // The grid must exist before this call, because the reply handler dereferences it without a
    // null check.
    loadCategoryData();
    view()->addSubview(m_coverCollectionView);

    m_coverCollectionView->setPullDownReload(kit::bindWeak(this, &CategoryViewController::loadCategoryData));
}

void CategoryViewController::loadCategoryData()
{
    const PagedLoad::Token generation = m_load.startFirstPage();
    CategoryRequestNetwork::categoryGetRequestNetworkWithBlock(
        kit::bindWeak(this, &CategoryViewController::handleCategories, generation));
}

void CategoryViewController::handleCategories(PagedLoad::Token generation, const std::optional<ModelList<CategoryPageModel>>& list,
    const ReplyResult& result)
{
    if (!m_load.end(generation))
        return; // a later load has started
    auto& grid = *m_coverCollectionView;
    if (list && !list->empty()) {
        m_coverArrs = *list;
        std::weak_ptr<CategoryViewController> weak = kit::weakFrom(this);
        // The generation is tested again inside the step, since a pull-down may start a new load
        // between the reply and this run; the weak pointer covers a screen that has gone by then.
        kit::dispatchMainAsync([weak, generation] {
            auto self = weak.lock();
            if (!self || !self->m_load.isCurrent(generation))
                return;
            self->reLoadCoverData();
            self->m_coverCollectionView->setIsPullDownComplete(true);
        });
        return;
    }
    // "rt" 0, or an "rt" the app does not know: the server's message, or the general text.
    if (!ReplyReader::isSuccess(result))
        UIUtilTool::showHUD(ReplyReader::failureMessage(result, "获取分类数据失败：没有网络！"), 1.0, *view());
    grid.doneLoadingTableViewData();
    grid.setIsPullDownComplete(true);
}

void CategoryViewController::reLoadCoverData()
{
    auto& grid = *m_coverCollectionView;
    // The grid draws from its own list, so the entries are replaced, not appended; a repeated load
    // would otherwise show each category twice.
    grid.dataList().assign(m_coverArrs.begin(), m_coverArrs.end());
    grid.reloadData();
    grid.doneLoadingTableViewData();
}

void CategoryViewController::backAction()
{
    LogRequestModel::postJsonLogWithAction(LogAction::combination_classify_btn_back, std::string());
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

} // namespace mirel
