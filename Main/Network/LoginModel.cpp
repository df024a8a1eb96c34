#include "Main/Network/LoginModel.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/CSNetWokingConnect.h"

#include <any>
#include <string>

namespace mirel {

namespace {
void postOnMain(const char* name, std::any object = {})
{
    kit::NotificationCenter::defaultCenter().post(name, std::move(object));
}

// A ticket travels in a header of every later request and is kept in the keychain: it must be
// a non-empty text of printable ASCII, and of a size a session token can have.
constexpr std::size_t kMaxTicketBytes = 4096;

bool isUsableTicket(const std::string& ticket)
{
    if (ticket.empty() || ticket.size() > kMaxTicketBytes)
        return false;
    for (unsigned char c : ticket) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}
} // namespace

LoginModel& LoginModel::shareLoginModel()
{
    static LoginModel model;
    return model;
}

std::optional<std::string> LoginModel::storedTicket()
{
    return AppSettings::string(SettingsKeys::ticketStr);
}

void LoginModel::resetForTesting()
{
    deviceTokenStr.clear();
    ticketStr.clear();
    topPostsArr.clear();
    userInfoModel.reset();
}

void LoginModel::getUserInfoDataWithBlock(UserInfoBlock block)
{
    CSNetWokingConnect::requestWithURLForHeader("user/", {}, "GET", storedTicket(),
        [block](const std::optional<kit::Json>& reply) {
            if (!block)
                return;
            kit::Json dictionary = reply.value_or(kit::Json());
            if (replyRt(reply) == 1)
                block(true, UserInfoModel::fromDictionary(dictionary), dictionary);
            else
                block(false, nullptr, dictionary);
        },
        [block](const NetError& error) {
            if (block)
                block(false, nullptr, error);
        });
}

void LoginModel::signIn()
{
    if (deviceTokenStr.empty()) {
        // Without a device identifier there is nothing to sign in with; the shell offers a retry.
        kit::dispatchMainAsync([] { postOnMain(Notifications::loginFirst); });
        return;
    }
    Params params{{"device_id", deviceTokenStr}, {"tp", std::int64_t{1}}};
    CSNetWokingConnect::requestWithURL("sign_in", std::move(params), "POST",
        [](const std::optional<kit::Json>& reply) {
            auto ticket = reply ? kit::jsonString(*reply, "t") : std::nullopt;
            // A reply that says yes but brings no ticket is no sign-in at all.
            if (replyRt(reply) != 1 || !ticket || !isUsableTicket(*ticket)
                || !AppSettings::setString(SettingsKeys::ticketStr, *ticket)) {
                // A server that refuses says why ("message"): the retry question shows that, not
                // a bad network, which a retry would not mend.
                std::string refusal = reply && replyRt(reply) != 1 ? kit::jsonString(*reply, "message").value_or("") : "";
                postOnMain(Notifications::loginFirst, SignInRefusal {std::move(refusal)});
                return;
            }
            auto& session = LoginModel::shareLoginModel();
            session.ticketStr = *ticket;
            postOnMain(Notifications::GetTemplate);
            session.getUserInfoDataWithBlock([](bool success, std::shared_ptr<UserInfoModel> model, const ReplyResult&) {
                if (!success || !model)
                    return;
                LoginModel::shareLoginModel().userInfoModel = std::move(model);
                postOnMain(Notifications::updateUserInfo);
            });
        },
        [](const NetError&) { postOnMain(Notifications::loginFirst); });
}

} // namespace mirel
