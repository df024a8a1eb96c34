/*
 * Feeds a table of posts in which the section index, not the row, picks the post. Cell, height and
 * tap each look the post up afresh in the list's data. Drawing is left to AllContentCell and
 * measuring to postRowHeight, while a tap passes the post and the theme settings to openPost.
 */
#include "Main/PostRows/EssenceTableView.h"

#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Openings/PostOpening.h"
#include "Main/PostRows/AllContentCell.h"
#include "Main/PostRows/PostRowLayout.h"
#include "Main/Support/Common.h"

namespace mirel {

EssenceTableView::EssenceTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : BaseTableView(frame, style)
{
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(true);
    setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    setBackgroundColor(hexColor(0xF5F5F5));
}

std::shared_ptr<kit::TableViewCell> EssenceTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    return AllContentCell::dequeue(table, dataListItem<PostListModel>(*m_dataList, indexPath.section));
}

std::optional<double> EssenceTableView::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto post = dataListItem<PostListModel>(*m_dataList, indexPath.section);
    // The title wraps to the list's width but the pictures are sized from the screen's, so both go
    // in. A section without a post gets 0.1.
    return post ? postRowHeight(*post, bounds().width(), screenWidth()) : 0.1;
}

void EssenceTableView::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto post = dataListItem<PostListModel>(*m_dataList, indexPath.section);
    auto controller = viewController();
    auto* nav = controller ? controller->navigationController() : nullptr;
    // Without a navigation controller there is nothing to open the post on, so the tap is dropped.
    if (!post || !nav)
        return;
    PostOpeningContext context;
    context.fromThemePage = m_isfromWhere == 1;
    context.themeId = m_themeId;
    context.themeTitle = m_themeTitle;
    openPost(*nav, *post, context);
}

} // namespace mirel
