#pragma once

#include "Main/Network/ServerReply.h"

#include <memory>

namespace kit {
class Timer;
} // namespace kit

namespace mirel {

class DuelViewController;

// Asks the server for the new-message markers now, every 1800 seconds, and whenever the square
// asks for its all feed's first page. An answer gives the square its newest recommended and
// essence ids (the feed bar's dots) and announces the newest thread ("newMessageHint", the tab
// bar's red dot); a lapsed session asks for a sign-in instead of showing the server's text; any
// other failure is said on the square. Nothing is sent while no ticket is stored.
class NewMessagePoll : public std::enable_shared_from_this<NewMessagePoll> {
public:
    static constexpr double pollSeconds = 1800;

    static std::shared_ptr<NewMessagePoll> start(std::weak_ptr<DuelViewController> square);
    explicit NewMessagePoll(std::weak_ptr<DuelViewController> square);

    void request();

private:
    void answered(bool success, const ReplyResult& result);

    std::weak_ptr<DuelViewController> m_square;
    std::shared_ptr<kit::Timer> m_timer; // stops when the poll goes
};

} // namespace mirel
