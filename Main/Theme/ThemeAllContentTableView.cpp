/*
 * Serves a mixed list in which a section holds one row, either a post or the theme's head. Cell,
 * height and tap each ask `postAt` first and treat what is left as the head, so the three must
 * keep the same test, or a row would be measured as one kind and drawn as the other. A tap acts on
 * posts alone.
 */
#include "Main/Theme/ThemeAllContentTableView.h"

#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Openings/PostOpening.h"
#include "Main/PostRows/AllContentCell.h"
#include "Main/PostRows/PostRowLayout.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

#include <cmath>

namespace mirel {

ThemeAllContentTableView::ThemeAllContentTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : BaseTableView(frame, style)
{
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(true);
    setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    setBackgroundColor(rgbaColor(245, 245, 245, 1));
}

double ThemeAllContentTableView::headRowHeight(const ThemeTopModel& head, double width)
{
    const double titleWidth = std::ceil(UIUtilTool::calculationTextSizeWithFont(kit::Font::boldSystem(15), std::string("主题介绍")).width);
    // Room for the text beside its caption: 75.5 points of fixed gaps come off as well, so a list
    // width of 375 and a caption 60 wide leave 239.5.
    const double w = width - titleWidth - 15 - 10 - 30 - 12.5 - 8;
    const double I = head.isShowIntroduce ? UIUtilTool::calculationTextHeightWithFont(systemFont(14), head.themeDescStr, w) : 0;
    const double R = head.isShowRule ? UIUtilTool::calculationTextHeightWithFont(systemFont(14), head.themeRuleStr, w) : 0;
    // Open parts add their text height to a fixed part: an introduction of 40 and a rule of 30
    // give 225 together, while the introduction alone gives 210.
    if (head.isShowIntroduce && head.isShowRule)
        return I + 155 + R;
    if (head.isShowIntroduce)
        return I + 133 + 37;
    if (head.isShowRule)
        return R + 170;
    return 186;
}

std::shared_ptr<kit::TableViewCell> ThemeAllContentTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    if (auto post = postAt(indexPath.section)) {
        return AllContentCell::dequeue(table, post);
    }
    auto cell = std::dynamic_pointer_cast<ThemeTopCell>(table.dequeueReusableCell(ThemeTopCell::reuseIdentifier));
    if (!cell)
        cell = std::make_shared<ThemeTopCell>();
    // Anything that is not a post is shown as the head; a row of another kind shows an empty head.
    cell->setThemeTopModel(headAt(indexPath.section));
    // Held weakly, so a cell does not keep its table alive. The callback reloads the table, which
    // asks for the head's height again with the folding flags its model has by then.
    cell->setDelegate(kit::weakFrom(this));
    return cell;
}

std::optional<double> ThemeAllContentTableView::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    if (auto post = postAt(indexPath.section))
        return postRowHeight(*post, bounds().width(), screenWidth());
    auto head = headAt(indexPath.section);
    return headRowHeight(head ? *head : ThemeTopModel(), bounds().width());
}

void ThemeAllContentTableView::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto post = postAt(indexPath.section);
    auto controller = viewController();
    auto* nav = controller ? controller->navigationController() : nullptr;
    if (!post || !nav)
        return;
    PostOpeningContext context;
    context.themeId = m_themeId;
    context.themeTitle = m_themeTitle;
    if (auto* parent = superview())
        context.goneHintView = parent->shared_from_this();
    // The click is logged only when `openPost` answers true, so a tap that opens nothing leaves no
    // entry.
    if (openPost(*nav, *post, context))
        LogRequestModel::postJsonLogWithAction(LogAction::theme_detail_all_click, post->title);
}

} // namespace mirel
