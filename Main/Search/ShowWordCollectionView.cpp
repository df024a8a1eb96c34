/*
 * Shows a list of words as cells, acting as its own data source and delegate. Callers change the
 * words in place through dataList(), which reloads nothing by itself. Cells and sizes are both
 * worked out from that list by row, and a row past its end gives an empty word.
 */
#include "Main/Search/ShowWordCollectionView.h"

#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Search/ShowWordCollectionViewCell.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"

#include <algorithm>

namespace mirel {

namespace {
const char* const kWordCell = "showWordCollectionViewCell";
}

ShowWordCollectionView::ShowWordCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    useOwnDataSourceAndDelegate(this);
    registerClass<ShowWordCollectionViewCell>(kWordCell);
    setBackgroundColor(kit::Color::clear());
}

std::shared_ptr<kit::CollectionViewCell> ShowWordCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::static_pointer_cast<ShowWordCollectionViewCell>(cv.dequeueReusableCell(kWordCell, ip));
    cell->setContentStr(ip.row < m_dataList.size() ? m_dataList[ip.row] : std::string());
    // setContentStr only stores the word; the label takes it in layoutSubviews, so without this a
    // reused cell could go on showing its previous word.
    cell->setNeedsLayout();
    return cell;
}

void ShowWordCollectionView::didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& ip)
{
    if (ip.row >= m_dataList.size())
        return;
    // Logged before the delegate runs, because the delegate gets this view and could change
    // m_dataList through it.
    LogRequestModel::postJsonLogWithAction(LogAction::combination_search_history_tag_init, m_dataList[ip.row]);
    if (auto delegate = m_showDelegate.lock())
        delegate->showWordCollectionViewCurrentSelectedItemAtIndexPath(*this, ip);
}

std::optional<kit::Size> ShowWordCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath& ip)
{
    const std::string word = ip.row < m_dataList.size() ? m_dataList[ip.row] : std::string();
    // The cell's layoutSubviews repeats this sum for its label, so change both together: a word
    // measuring 40 gives 50.
    const double width = calculationTextSize(word, kit::Font::system(14)).width + 10;
    return kit::Size {std::min(width, screenWidth()), 40};
}

} // namespace mirel
