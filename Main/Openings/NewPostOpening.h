#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kit {
class ViewController;
}

namespace mirel {

// Where a new post starts: the square's new-post button (no theme yet: the user picks a board)
// or a theme page's (the theme is preselected).
struct NewPostContext {
    std::int64_t themeId = 0;
    std::string themeTitle;
    bool fromThemePage = false;
    // Whether the user follows the theme, as the theme page knows it.
    bool isFollow = false;
    // Runs once a post from here has been accepted, before the new-post screen pops (the square
    // reloads its all feed).
    std::function<void()> onPosted;
};

// Shows the post-kind chooser over `host`; a chosen kind pushes the new-post screen onto the
// host's navigation stack. Every new-post button goes through here.
void openNewPostChooser(kit::ViewController& host, const NewPostContext& context);

// The chooser and screen behind the function above, built apart from the screens that host
// the buttons; until set, a tap opens nothing. Tests record through it.
struct NewPostScreens {
    std::function<void(kit::ViewController&, const NewPostContext&)> chooser;
    // The post-kind chooser over the host, leading to the new-post screen.
    static NewPostScreens standard();
};
NewPostScreens& newPostScreens();

} // namespace mirel
