/*
 * Fills in a new thread screen's post id, title and hint before pushing it, so they are in place
 * when the screen first loads.
 */
#include "Main/Duel/DuelThreadOpening.h"

#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Duel/DuelDetailViewController.h"

namespace mirel {

void openDuelThread(kit::NavigationController& nav, std::int64_t postId, const std::string& title, std::function<void()> hint)
{
    auto thread = std::make_shared<DuelDetailViewController>();
    thread->postListId = postId;
    thread->duelDetailtitle = title;
    thread->hintBlock = std::move(hint);
    nav.pushViewController(thread, true);
}

} // namespace mirel
