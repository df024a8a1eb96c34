/*
 * Runs a screen with two ranked template lists, of which one grid is visible at a time. A sequence
 * number, 0 or 1, picks the grid, the list, the request and the failure text throughout. Opening
 * the screen and pulling down take the same path: `loadSegment` starts a generation, `handleReply`
 * drops a superseded reply or stores the rows, and a block queued on the main loop refills the
 * grid. Switching tabs sends no request.
 */
#include "Main/Catalogue/HotViewController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Catalogue/TwoGridTabs.h"
#include "Main/Network/CategoryRequestNetwork.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Widgets/CSSegment.h"

namespace mirel {

HotViewController::~HotViewController() = default;

void HotViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("热门模板");
    // The lists are emptied before `initSubViews`, since building the grids already sends the
    // requests whose replies fill them.
    m_hotArrs.clear();
    m_mostUsedArrs.clear();
    initSubViews();
}

void HotViewController::initSubViews()
{
    m_mySegment = TwoGridTabs::addTabs(*view(), {"当前流行模版", "使用最多模版"});
    m_mySegment->addTarget(this, kit::ValueChanged, kit::bindWeak(this, &HotViewController::segmentAction));

    // Creating a grid also requests its list, so the hidden grid loads along with the visible one.
    initCurrentHotTemplateView();
    initMostUsedTemplateView();
    m_curHotTempView->setHidden(false);
    m_mostUsedTempView->setHidden(true);
}

std::shared_ptr<HotTemplateView> HotViewController::makeGrid(long sequence)
{
    auto layout = TwoGridTabs::gridLayout();
    const kit::Rect frame {0, 40, screenWidth(), screenHeight() - 104};
    std::shared_ptr<HotTemplateView> grid;
    if (sequence == 0)
        grid = m_curHotTempView = std::make_shared<CurrentHotTemplateView>(frame, layout);
    else
        grid = m_mostUsedTempView = std::make_shared<MostUsedTemplateView>(frame, layout);
    grid->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    view()->addSubview(grid);

    // The grid member must be set before this call, because `handleReply` reaches the grid through
    // `grid()`, which dereferences it.
    loadSegment(sequence);
    grid->setPullDownReload(kit::bindWeak(this, &HotViewController::loadSegment, sequence));
    return grid;
}

void HotViewController::initCurrentHotTemplateView() { makeGrid(0); }

void HotViewController::initMostUsedTemplateView() { makeGrid(1); }

HotTemplateView& HotViewController::grid(long sequence)
{
    // The two grids are of different subclasses, so the cast gives both arms of the conditional
    // the common base type.
    return sequence == 0 ? static_cast<HotTemplateView&>(*m_curHotTempView) : *m_mostUsedTempView;
}

ModelList<CategoryHotModel>& HotViewController::list(long sequence) { return sequence == 0 ? m_hotArrs : m_mostUsedArrs; }

void HotViewController::loadCurrentHotTemplateCollectionViewData() { loadSegment(0); }

void HotViewController::loadCurrentMostTemplateCollectionViewData() { loadSegment(1); }

void HotViewController::loadSegment(long sequence)
{
    // A new request of a segment supersedes whatever of that segment is still out.
    const PagedLoad::Token generation = m_loads[sequence].startFirstPage();
    // The token travels with the callback, which lets the reply be matched to the request that
    // caused it.
    CategoryRequestNetwork::categoryGetHotRequestNetworkWithSequenceNum(sequence,
        kit::bindWeak(this, &HotViewController::handleReply, sequence, generation));
}

void HotViewController::handleReply(long sequence, PagedLoad::Token generation, const std::optional<ModelList<CategoryHotModel>>& templates,
    const ReplyResult& result)
{
    // A reply whose generation has been superseded ends here, before it can touch the rows, the
    // pull state or show a message.
    if (!m_loads[sequence].end(generation))
        return;
    HotTemplateView& g = grid(sequence);
    if (templates && !templates->empty()) {
        list(sequence) = *templates;
        // The grid takes the list on the next turn of the main loop, as long as nothing newer
        // of this segment has started meanwhile.
        std::weak_ptr<HotViewController> weak = kit::weakFrom(this);
        kit::dispatchMainAsync([weak, sequence, generation] {
            auto self = weak.lock();
            // If a pull starts a new request before this block runs, the block does nothing and
            // leaves both the refill and the pull flag to the newer reply.
            if (!self || !self->m_loads[sequence].isCurrent(generation))
                return;
            if (sequence == 0)
                self->reloadHotData();
            else
                self->reloadMostUsedTempData();
            self->grid(sequence).setIsPullDownComplete(true);
        });
        return;
    }
    // A failure or an empty list: the rows stay and pulling is possible again.
    g.doneLoadingTableViewData();
    g.setIsPullDownComplete(true);
    if (!templates) // a failure says what failed; an empty list says nothing
        UIUtilTool::showHUD(ReplyReader::failureMessage(result, sequence == 0 ? hotFailureText : mostUsedFailureText, serverErrorText), 1.0, *view());
}

void HotViewController::reloadHotData() { TwoGridTabs::refill(*m_curHotTempView, m_hotArrs); }

void HotViewController::reloadMostUsedTempData() { TwoGridTabs::refill(*m_mostUsedTempView, m_mostUsedArrs); }

void HotViewController::segmentAction(kit::Control&) { TwoGridTabs::showSelected(*m_mySegment, *m_curHotTempView, *m_mostUsedTempView); }

} // namespace mirel
