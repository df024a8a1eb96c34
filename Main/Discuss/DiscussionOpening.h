#pragma once

#include "Main/Model/PostListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kit {
class NavigationController;
}

namespace mirel {

class DiscussViewController;

// Opens the page of a post of kind 2 (picture request) or 3 (discussion) from a post list,
// pushed, animated, onto `nav`. The theme is the caller's: a theme page passes its own id and
// title, the square its post's. Answers the page, or none for a post of another kind.
std::shared_ptr<DiscussViewController> openDiscussion(kit::NavigationController& nav, const PostListModel& post, std::int64_t themeId,
    const std::string& themeTitle);

// Opens the duel square's first pinned post as a discussion titled "置顶公告". Its theme is
// learned from the first page.
std::shared_ptr<DiscussViewController> openPinnedDiscussion(kit::NavigationController& nav, std::int64_t topicId);

} // namespace mirel
