#pragma once

#include "Main/Model/PostListModel.h"
#include "Main/Model/TopPostModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class NavigationController;
class View;
} // namespace kit

namespace mirel {

// How every post list opens a post: a picture duel (kind 1) on the duel thread screen, a
// picture request or a discussion (kinds 2 and 3) on the discussion page, any other kind
// nothing. The lists call only these two functions, which also send the usage events of a tap.

// Where a post was tapped and what goes with it.
struct PostOpeningContext {
    // On a theme's own page: a duel tap also sends "theme_detail_hot_click" with the title.
    bool fromThemePage = false;
    // The theme a discussion page opens in; none takes the post's own theme id and name (a
    // theme's list, whose posts do not carry them, passes its own).
    std::optional<std::int64_t> themeId;
    std::optional<std::string> themeTitle;
    // Where "帖子内容不存在！" shows when the duel thread turns out to be gone; none: the thread
    // screen closes without a word (the essence list).
    std::weak_ptr<kit::View> goneHintView;
};

// Opens `post` on `nav` by its kind. A duel sends "bbs_detail_pv" with the post id first.
// Answers whether the post was a duel (the square tells its own event from that).
bool openPost(kit::NavigationController& nav, const PostListModel& post, const PostOpeningContext& context = {});

// Opens a sticky row of the square's list: the first row is the community's announcement,
// read as a discussion titled "置顶公告"; every other row is a duel thread. No usage event.
void openStickyPost(kit::NavigationController& nav, const TopPostModel& sticky, std::size_t row, std::weak_ptr<kit::View> goneHintView);

// The screens the functions above push: the duel thread screen and the discussion page, which
// are built apart from the lists. Tests record through them instead.
struct PostScreens {
    // (nav, thread id, title, hint run when the thread is gone)
    std::function<void(kit::NavigationController&, std::int64_t, const std::string&, std::function<void()>)> duelThread;
    // (nav, post, theme id, theme title)
    std::function<void(kit::NavigationController&, const PostListModel&, std::int64_t, const std::string&)> discussion;
    // (nav, announcement id): the discussion page of the square's announcement, "置顶公告",
    // in the theme "求P图就来这".
    std::function<void(kit::NavigationController&, std::int64_t)> pinnedDiscussion;

    // The app's own screens (defined with the shell, which installs them at launch).
    static PostScreens standard();
};
PostScreens& postScreens();

} // namespace mirel
