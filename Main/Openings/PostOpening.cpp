/*
 * Routes a tapped post to the screen for its kind, through functions held in one shared
 * PostScreens value. Both entry points send duels through pushDuelThread with a hint made by
 * goneHint, and discussions through functions of their own. Each function is checked before the
 * call, so an unset screen opens nothing, though a duel tap in openPost still sends its usage
 * events.
 */
#include "Main/Openings/PostOpening.h"

#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/View.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

namespace {

constexpr const char* kThreadGoneText = "帖子内容不存在！";

std::function<void()> goneHint(std::weak_ptr<kit::View> view)
{
    // A view already gone yields an empty function, which the receiver can test for; otherwise the
    // view is locked again when the hint runs, as it may have gone by then.
    if (view.expired())
        return {};
    return [view] {
        if (auto shown = view.lock())
            UIUtilTool::showHUD(kThreadGoneText, 1.0, *shown);
    };
}

void pushDuelThread(kit::NavigationController& nav, std::int64_t id, const std::string& title, std::function<void()> hint)
{
    if (auto& open = postScreens().duelThread)
        open(nav, id, title, std::move(hint));
}

} // namespace

PostScreens& postScreens()
{
    static PostScreens screens;
    return screens;
}

bool openPost(kit::NavigationController& nav, const PostListModel& post, const PostOpeningContext& context)
{
    switch (post.type) {
    case 1:
        LogRequestModel::postJsonLogWithAction("bbs_detail_pv", std::to_string(post.postListModelId));
        if (context.fromThemePage)
            LogRequestModel::postJsonLogWithAction("theme_detail_hot_click", post.title);
        pushDuelThread(nav, post.postListModelId, post.title, goneHint(context.goneHintView));
        return true;
    case 2:
    case 3:
        if (auto& open = postScreens().discussion)
            open(nav, post, context.themeId.value_or(post.themeId), context.themeTitle.value_or(post.themeStr));
        return false;
    default:
        return false;
    }
}

void openStickyPost(kit::NavigationController& nav, const TopPostModel& sticky, std::size_t row, std::weak_ptr<kit::View> goneHintView)
{
    if (row == 0) {
        if (auto& open = postScreens().pinnedDiscussion)
            open(nav, sticky.topPostModelId);
        return;
    }
    pushDuelThread(nav, sticky.topPostModelId, sticky.title, goneHint(std::move(goneHintView)));
}

} // namespace mirel
