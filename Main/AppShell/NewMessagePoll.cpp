/*
 * Fetches the new-message markers and passes them on in two directions: straight to the square for
 * its own dots, and by notification to whoever shows the newest thread. The request goes out at
 * start, on a repeating timer and on demand, and each reply ends in answered(). Both the timer and
 * the pending replies hold the poll weakly, so dropping its owner's reference ends the work.
 */
#include "Main/AppShell/NewMessagePoll.h"

#include "Kit/Core/Json.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Timer.h"
#include "Kit/Core/Weak.h"
#include "Main/Duel/DuelViewController.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/DuelIngModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

// The bindings need an object already owned by a shared_ptr, so the first request and the timer
// are set up here. A poll built through the constructor alone sends nothing by itself.
std::shared_ptr<NewMessagePoll> NewMessagePoll::start(std::weak_ptr<DuelViewController> square)
{
    auto poll = std::make_shared<NewMessagePoll>(std::move(square));
    poll->request();
    poll->m_timer = kit::Timer::scheduled(pollSeconds, true, kit::bindWeak(poll, &NewMessagePoll::request));
    return poll;
}

NewMessagePoll::NewMessagePoll(std::weak_ptr<DuelViewController> square)
    : m_square(std::move(square))
{
}

void NewMessagePoll::request()
{
    DuelIngModel::getNewMessageHintRequestWithBlock(kit::bindWeak(weak_from_this(), &NewMessagePoll::answered));
}

void NewMessagePoll::answered(bool success, const ReplyResult& result)
{
    // Without the square the whole reply is dropped, the tab bar's notification included.
    auto square = m_square.lock();
    if (!square)
        return;
    // Request errors are sorted out first, before the reply body is read.
    if (ReplyReader::isError(result)) {
        UIUtilTool::showHUD(DuelViewController::noNetworkText, 1.0, *square->view());
        return;
    }
    const kit::Json& reply = ReplyReader::replyOf(result);
    if (!success) {
        if (isLoginFirstReply(reply)) {
            kit::NotificationCenter::defaultCenter().post(Notifications::loginFirst);
            return;
        }
        UIUtilTool::showHUD(ReplyReader::failureMessage(result, DuelViewController::noNetworkText, DuelViewController::serverErrorText), 1.0,
            *square->view());
        return;
    }
    square->showNewMessageMarkers(kit::jsonInt64(reply, "last_rid").value_or(0), kit::jsonInt64(reply, "last_fid").value_or(0));
    // The value must stay a std::int64_t, because the shell casts the payload to exactly that
    // type. A reply without last_tid announces 0.
    kit::NotificationCenter::defaultCenter().post(Notifications::newMessageHint, kit::jsonInt64(reply, "last_tid").value_or(0));
}

} // namespace mirel
