#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kit {
class NavigationController;
}

namespace mirel {

// Opens a picture duel's thread on `nav`, animated: the one way any list or link that knows a duel
// post's id opens it. `hint` runs when the server answers that the thread is gone, just before the
// screen closes again (the post lists show "帖子内容不存在！" with it).
void openDuelThread(kit::NavigationController& nav, std::int64_t postId, const std::string& title, std::function<void()> hint = {});

} // namespace mirel
