/*
 * Feeds the result grid from its own list and opens the tapped template. The view is its own data
 * source and delegate: cells take their model from m_dataList by row, and a tap goes from the cell
 * back to that model and hands it to openTemplate with the picture on show and a callback that
 * posts two click log entries.
 */
#include "Main/Search/ResultCollectionView.h"

#include "Kit/UI/Controls/ImageView.h"
#include "Main/Make/EditViewController.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Search/ResultCollectionCell.h"
#include "Main/Template/TemplateOpening.h"

namespace mirel {

namespace {
const char* const kResultCell = "resultCollectionCell";
}

ResultCollectionView::ResultCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    useOwnDataSourceAndDelegate(this);
    registerClass<ResultCollectionCell>(kResultCell);
    setBackgroundColor(kit::Color::clear());
}

std::shared_ptr<kit::CollectionViewCell> ResultCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::static_pointer_cast<ResultCollectionCell>(cv.dequeueReusableCell(kResultCell, ip));
    cell->setTemplateModel(ip.row < m_dataList.size() ? m_dataList[ip.row] : nullptr);
    // The setter only stores the model; a reused cell shows the new one once layoutSubviews runs
    // again.
    cell->setNeedsLayout();
    return cell;
}

void ResultCollectionView::didSelectItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::dynamic_pointer_cast<ResultCollectionCell>(cv.cellForItemAtIndexPath(ip));
    // The cell's own model comes first, as it is the one on show even if the list has changed
    // since; the list serves when the cell or its model is missing.
    auto model = cell && cell->templateModel() ? cell->templateModel() : (ip.row < m_dataList.size() ? m_dataList[ip.row] : nullptr);
    if (!model)
        return;
    kit::ImagePtr shown = cell ? cell->picImgView()->image() : nullptr;
    openTemplate(*this, *model, shown, [&] {
        const std::string id = std::to_string(model->templateId);
        LogRequestModel::postJsonLogWithAction(LogAction::template_search_result_click, id);
        LogRequestModel::postJsonLogWithAction(LogAction::template_click_icon, id);
    });
}

} // namespace mirel
