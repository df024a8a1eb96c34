#pragma once

#include "Main/Model/UserInfoModel.h"
#include "Main/Network/ServerReply.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

class TopPostModel;

// What "loginFirstNotifition" carries when the sign-in itself was refused: the server's reason,
// empty when it gave none (a failed transfer posts the notification with nothing).
struct SignInRefusal {
    std::string message;
};

// The session: the device identifier, the last ticket, the pinned posts of the first tab's feed
// and the signed-in user's record. One shared instance, used on the main thread. The ticket that
// requests send is the stored one ("ticketStr" in the keychain), read when each request is built.
class LoginModel {
public:
    static LoginModel& shareLoginModel();

    std::string deviceTokenStr; // the device identifier; "device_id" at sign-in, "mac" in events
    std::string ticketStr;      // copy of the last ticket received
    std::vector<std::shared_ptr<TopPostModel>> topPostsArr;
    std::shared_ptr<UserInfoModel> userInfoModel;

    // (success, the record or none, the reply or the error); exactly one call per fetch. A reply
    // whose "rt" is not 1 is a failure with the reply.
    using UserInfoBlock = std::function<void(bool success, std::shared_ptr<UserInfoModel> model, const ReplyResult& result)>;
    void getUserInfoDataWithBlock(UserInfoBlock block);

    // The sign-in that the launch (loginDueling) and the shell's retry (reLoginDueling) both run:
    // "POST" "sign_in" with the device identifier. A reply with "rt" 1 and a ticket "t" stores the
    // ticket, posts "GetTemplateNotification" and fetches the user record, which on success is
    // kept and announced with "updateUserInfoNotifition". Any other outcome posts
    // "loginFirstNotifition" (with a SignInRefusal when the server answered) and leaves the
    // stored ticket as it was.
    void signIn();

    // The stored ticket, none when there is none.
    static std::optional<std::string> storedTicket();

    // Back to an empty session (tests).
    void resetForTesting();

private:
    LoginModel() = default;
};

} // namespace mirel
