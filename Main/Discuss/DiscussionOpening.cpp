/*
 * Both functions build a page, fill its public fields and push it; the fields go in before the
 * push so that they are in place when its view loads.
 */
#include "Main/Discuss/DiscussionOpening.h"

#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Discuss/DiscussViewController.h"

namespace mirel {

std::shared_ptr<DiscussViewController> openDiscussion(kit::NavigationController& nav, const PostListModel& post, std::int64_t themeId,
    const std::string& themeTitle)
{
    // Checked before a page is made, so a refused post leaves the navigation stack as it was.
    if (post.type != DiscussKindPictureRequest && post.type != DiscussKindDiscussion)
        return nullptr;
    auto page = std::make_shared<DiscussViewController>();
    page->bbsType = post.type;
    page->themeId = themeId;
    page->topicId = post.postListModelId;
    page->themeTitle = themeTitle;
    page->isEssence = post.fine != 0;
    nav.pushViewController(page, true);
    return page;
}

std::shared_ptr<DiscussViewController> openPinnedDiscussion(kit::NavigationController& nav, std::int64_t topicId)
{
    auto page = std::make_shared<DiscussViewController>();
    // The theme id stays 0 here, so composerThemeKnown() answers false until a head post has
    // landed.
    page->bbsType = DiscussKindDiscussion;
    page->topicId = topicId;
    page->themeTitle = "求P图就来这";
    page->isfomeZhiDing = true;
    nav.pushViewController(page, true);
    return page;
}

} // namespace mirel
