#pragma once

// A discussion opened as the app opens one from a list: a window of its own with a navigation
// stack, the page pushed on it for the topic, its first page asked for.
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Discuss/DiscussViewController.h"
#include "Main/Discuss/DiscussionOpening.h"

#include <cstdint>
#include <memory>

namespace bench {

struct DiscussionInWindow {
    // The discussion `topic` of theme 1, opened in a new key window.
    explicit DiscussionInWindow(std::int64_t topic)
        : window(std::make_shared<kit::Window>())
        , nav(std::make_shared<kit::NavigationController>())
    {
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        mirel::PostListModel post;
        post.postListModelId = topic;
        post.type = mirel::DiscussKindDiscussion;
        page = mirel::openDiscussion(*nav, post, 1, "斗图大会");
    }

    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<mirel::DiscussViewController> page;
};

} // namespace bench
