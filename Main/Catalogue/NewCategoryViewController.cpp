/*
 * Fetches the newest templates with their announcement and hands both to a grid. Opening the
 * screen and pulling the grid down both go through loadNewTemplateData, whose reply arrives in
 * handleNews. A reply with templates is stored in the controller first and copied into the grid by
 * a step queued on the main thread. The token taken when a load starts travels with its reply and
 * that step, and each checks it before changing anything.
 */
#include "Main/Catalogue/NewCategoryViewController.h"

#include "Kit/Core/JsonModel.h"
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

void NewCategoryViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("最新模板");
    view()->setBackgroundColor(kit::Color::hex(0xF5F5F5));
    initSubviews();
}

void NewCategoryViewController::initSubviews()
{
    m_templateArrs.clear();
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->sectionInset = {0, 15, 0, 17};
    // The grid has to exist before the load starts, because handleNews dereferences it without a
    // check.
    m_newTemplateCollectionView = std::make_shared<NewTemplateCollectionView>(kit::Rect {0, 0, screenWidth(), screenHeight() - 64}, layout);
    loadNewTemplateData();
    view()->addSubview(m_newTemplateCollectionView);

    m_newTemplateCollectionView->setPullDownReload(kit::bindWeak(this, &NewCategoryViewController::loadNewTemplateData));
}

void NewCategoryViewController::loadNewTemplateData()
{
    const PagedLoad::Token generation = m_load.startFirstPage();
    CategoryRequestNetwork::categoryGetNewRequestNetworkWithBlock(
        kit::bindWeak(this, &NewCategoryViewController::handleNews, generation));
}

void NewCategoryViewController::handleNews(PagedLoad::Token generation, const std::optional<ModelList<CategoryTemplateModel>>& list,
    const ReplyResult& result)
{
    if (!m_load.end(generation))
        return; // a later load has started
    auto& grid = *m_newTemplateCollectionView;
    // List and announcement are replaced together or not at all. A successful but empty reply
    // falls through to the end of the method and shows no message.
    if (list && !list->empty()) {
        m_announceModel = AnnounceModel::initWithDictionary(kit::readObject(ReplyReader::replyOf(result), "announce"));
        m_templateArrs = *list;
        std::weak_ptr<NewCategoryViewController> weak = kit::weakFrom(this);
        kit::dispatchMainAsync([weak, generation] {
            auto self = weak.lock();
            // Checked a second time because a pull may start another load between the reply and
            // this step; the controller may also be gone by then.
            if (!self || !self->m_load.isCurrent(generation))
                return;
            self->reloadNewTempateData();
            self->m_newTemplateCollectionView->setIsPullDownComplete(true);
        });
        return;
    }
    // "rt" 0, or an "rt" the app does not know: the server's message, or the general text.
    if (!ReplyReader::isSuccess(result))
        UIUtilTool::showHUD(ReplyReader::failureMessage(result, "获取分类数据失败：没有网络！"), 1.0, *view());
    grid.doneLoadingTableViewData();
    grid.setIsPullDownComplete(true);
}

void NewCategoryViewController::reloadNewTempateData()
{
    auto& grid = *m_newTemplateCollectionView;
    // The grid keeps its own list. It and the announcement are set before reloadData, since the
    // section count and header height are read from them.
    grid.dataList().assign(m_templateArrs.begin(), m_templateArrs.end());
    grid.setAnnounceModel(m_announceModel);
    grid.reloadData();
    grid.doneLoadingTableViewData();
}

void NewCategoryViewController::backAction()
{
    LogRequestModel::postJsonLogWithAction(LogAction::combination_latest_btn_back, std::string());
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

} // namespace mirel
