#include "Main/Catalogue/DynamicTemplateViewController.h"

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

DynamicTemplateViewController::~DynamicTemplateViewController() = default;

void DynamicTemplateViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("动态模板");
    m_hotArrs.clear();
    m_mostUsedArrs.clear();
    initSubViews();
}

void DynamicTemplateViewController::initSubViews()
{
    m_mySegment = TwoGridTabs::addTabs(*view(), {"最新", "最热"});
    m_mySegment->addTarget(this, kit::ValueChanged, kit::bindWeak(this, &DynamicTemplateViewController::segmentAction));

    initCurrentHotTemplateView();
    initMostUsedTemplateView();
    m_curHotTempView->setHidden(false);
    m_mostUsedTempView->setHidden(true);
}

void DynamicTemplateViewController::makeGrid(long sequence)
{
    auto layout = TwoGridTabs::gridLayout();
    auto grid = std::make_shared<DynamicCollectionView>(kit::Rect {0, 40, screenWidth(), screenHeight() - 104}, layout);
    (sequence == 0 ? m_curHotTempView : m_mostUsedTempView) = grid;
    grid->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    view()->addSubview(grid);

    loadSegment(sequence, 0);
    std::weak_ptr<DynamicTemplateViewController> weak = kit::weakFrom(this);
    grid->setPullDownReload(kit::bindWeak(this, &DynamicTemplateViewController::loadSegment, sequence, std::int64_t {0}));
    grid->setPullUpBlock([weak, sequence](BaseCollectionView& g) {
        auto self = weak.lock();
        // While a first page is out the list is about to be replaced: a next page now would
        // follow the old list's cursor, so it waits (its gesture stays armed).
        if (!self || !g.isPullUpComplete() || self->m_loads[sequence].isFirstPageOut())
            return;
        self->loadSegment(sequence, self->cursor(sequence));
        g.setIsPullUpComplete(false);
    });
}

void DynamicTemplateViewController::initCurrentHotTemplateView() { makeGrid(0); }

void DynamicTemplateViewController::initMostUsedTemplateView() { makeGrid(1); }

DynamicCollectionView& DynamicTemplateViewController::grid(long sequence) { return sequence == 0 ? *m_curHotTempView : *m_mostUsedTempView; }

ModelList<CategoryHotModel>& DynamicTemplateViewController::list(long sequence) { return sequence == 0 ? m_hotArrs : m_mostUsedArrs; }

std::int64_t& DynamicTemplateViewController::cursor(long sequence) { return sequence == 0 ? m_lastId1 : m_lastId0; }

void DynamicTemplateViewController::loadCurrentHotTemplateCollectionViewData(std::int64_t lastId) { loadSegment(0, lastId); }

void DynamicTemplateViewController::loadCurrentMostTemplateCollectionViewData(std::int64_t lastId) { loadSegment(1, lastId); }

void DynamicTemplateViewController::loadSegment(long sequence, std::int64_t lastId)
{
    // A first page supersedes every page of this segment still out.
    auto& load = m_loads[sequence];
    const std::optional<PagedLoad::Token> generation = lastId == 0 ? load.startFirstPage() : load.startFurtherPage();
    if (!generation)
        return;
    CategoryRequestNetwork::categoryGetDynamicRequestNetworkWithSequenceNum(sequence, lastId,
        kit::bindWeak(this, &DynamicTemplateViewController::handleReply, sequence, *generation, lastId));
}

void DynamicTemplateViewController::handleReply(long sequence, PagedLoad::Token generation, std::int64_t lastId,
    const std::optional<ModelList<CategoryHotModel>>& templates, const ReplyResult& result)
{
    if (!m_loads[sequence].isCurrent(generation))
        return; // superseded by a later first page of this segment
    DynamicCollectionView& g = grid(sequence);
    if (templates && !templates->empty()) {
        // The rows, the cursor and the grid change together on the next turn of the main loop,
        // as long as no later first page of this segment has started meanwhile.
        const std::int64_t next = ReplyReader::lastId(ReplyReader::replyOf(result));
        std::weak_ptr<DynamicTemplateViewController> weak = kit::weakFrom(this);
        kit::dispatchMainAsync([weak, sequence, generation, lastId, next, page = *templates] {
            auto self = weak.lock();
            if (!self || !self->m_loads[sequence].end(generation))
                return;
            auto& rows = self->list(sequence);
            if (lastId != 0)
                rows.insert(rows.end(), page.begin(), page.end());
            else
                rows = page;
            self->cursor(sequence) = next;
            if (sequence == 0)
                self->reloadHotData();
            else
                self->reloadMostUsedTempData();
            self->grid(sequence).setIsPullDownComplete(true);
            self->grid(sequence).setIsPullUpComplete(true);
        });
        return;
    }
    // No page, an empty one or a failure: the rows and the cursor stay, the footer says there is
    // no more, and both gestures are armed again.
    m_loads[sequence].end(generation);
    g.endWithNoMoreContent();
    if (!templates) // a failure says what failed; an empty list says nothing
        UIUtilTool::showHUD(ReplyReader::failureMessage(result, sequence == 0 ? newestFailureText : hottestFailureText, serverErrorText), 1.0, *view());
}

void DynamicTemplateViewController::reloadHotData() { TwoGridTabs::refill(*m_curHotTempView, m_hotArrs); }

void DynamicTemplateViewController::reloadMostUsedTempData() { TwoGridTabs::refill(*m_mostUsedTempView, m_mostUsedArrs); }

void DynamicTemplateViewController::segmentAction(kit::Control&) { TwoGridTabs::showSelected(*m_mySegment, *m_curHotTempView, *m_mostUsedTempView); }

} // namespace mirel
