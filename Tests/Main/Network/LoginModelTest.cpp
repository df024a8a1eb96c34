/*
 * Checks the session from sign-in to user record: the device identifier is posted, the ticket from
 * the reply is stored, a notification asks for the templates, and the user record is then fetched
 * with that ticket. Progress is seen through notifications, which the fixture collects in order,
 * so most tests sign in, wait for a number of them and compare the whole list. The other tests
 * cover refused and damaged replies, replies that cross, and where the ticket may be found
 * afterwards. Login state lives in a shared object and in the keychain, and many checks compare
 * the two.
 */
#include "Kit/Core/Files.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Net/HttpClient.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "NetworkFixture.h"
#include "Support/HostileServer.h"

#include <atomic>

#include <sys/stat.h>

using namespace mirel;
using mirel::server::Misbehaviour;

namespace {

class LoginModelTest : public test::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        for (const char* name : {Notifications::GetTemplate, Notifications::updateUserInfo, Notifications::loginFirst}) {
            // All three names are registered under this fixture as observer, so the single removal
            // in TearDown covers them.
            kit::NotificationCenter::defaultCenter().addObserver(this, name, [this](const kit::Notification& n) { posted.push_back(n.name); });
        }
        // A fixed identifier makes the body of the sign-in request predictable.
        LoginModel::shareLoginModel().deviceTokenStr = "6D2E1A6B-0C9F-4D43-9E51-2B8C2C1E0F11";
    }

    void TearDown() override
    {
        // The observer lambdas hold a pointer to this fixture, so they have to go before it is
        // destroyed. A later notification would otherwise write into freed memory.
        kit::NotificationCenter::defaultCenter().removeObserver(this);
        NetworkFixture::TearDown();
    }

    bool waitForPosts(std::size_t count)
    {
        // Returns as soon as enough have arrived, so surplus ones go unnoticed here. Tests that
        // need an exact list let the loop run on and then compare all of it.
        return kit::RunLoop::main().runUntil([&] { return posted.size() >= count; }, 10);
    }

    std::vector<std::string> posted;
};

TEST_F(LoginModelTest, SignsInThenFetchesTheUserRecordWithTheTicket)
{
    auto& session = LoginModel::shareLoginModel();
    session.signIn();
    ASSERT_TRUE(waitForPosts(2));
    // A notification too many would arrive after the two awaited ones; this gives it the time to
    // appear.
    settle();
    EXPECT_EQ(posted, (std::vector<std::string>{"GetTemplateNotification", "updateUserInfoNotifition"}));

    auto sent = apiRequests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/api/sign_in");
    EXPECT_EQ(sent[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[0].body, "device_id=6D2E1A6B-0C9F-4D43-9E51-2B8C2C1E0F11&tp=1");
    // The sign-in goes out without the ticket and the client's User-Agent; the user request after
    // it carries both.
    EXPECT_EQ(sent[0].header("ticket"), std::nullopt);
    EXPECT_EQ(sent[0].header("User-Agent"), std::nullopt);

    auto ticket = LoginModel::storedTicket();
    ASSERT_TRUE(ticket);
    EXPECT_EQ(session.ticketStr, *ticket);
    EXPECT_EQ(sent[1].method, "GET");
    EXPECT_EQ(sent[1].path, "/api/user/");
    EXPECT_EQ(sent[1].header("ticket"), *ticket);
    EXPECT_EQ(sent[1].header("User-Agent"), "software memora/appver=2.3.1|sysver=9.3;iOS");

    ASSERT_TRUE(session.userInfoModel);
    // The expected user is looked up on the server by the same ticket, so the test depends on no
    // particular seed user.
    auto user = server.community().userForTicket(*ticket);
    ASSERT_TRUE(user);
    EXPECT_EQ(session.userInfoModel->userInfoModelId, user->id);
    EXPECT_EQ(session.userInfoModel->name, user->name);

    // The sign-in's own events (request_time) carry neither the ticket nor any header of the layer.
    ASSERT_TRUE(waitForEvents(2));
    for (auto& r : server.requestsTo("/log/collect/action")) {
        EXPECT_EQ(r.header("ticket"), std::nullopt);
        EXPECT_EQ(r.partsNamed("data")[0].content.find(*ticket), std::string::npos);
    }
}

TEST_F(LoginModelTest, AFailedSignInKeepsTheStoredTicketAndAsksForAnother)
{
    // A ticket is accepted only with "rt" 1 and as non-empty ASCII text within the size limit. The
    // long one has 4097 characters, one more than 4 KB. The one with a line break would, as a
    // header value, start a header line of its own.
    struct Case {
        const char* name;
        Misbehaviour misbehaviour;
        // False where the transport failed, that is for a bad status or a dropped connection. An
        // empty body with a good status still counts as a decoded reply.
        bool replyDecoded = true;
    } cases[] = {
        {"refused", Misbehaviour{.contentType = "application/json", .body = R"({"rt": 0, "message": "设备被封"})"}},
        {"yes without a ticket", Misbehaviour{.contentType = "application/json", .body = R"({"rt": 1})"}},
        {"an empty ticket", Misbehaviour{.contentType = "application/json", .body = R"({"rt": 1, "t": ""})"}},
        {"a ticket that is not a text", Misbehaviour{.contentType = "application/json", .body = R"({"rt": 1, "t": 42})"}},
        {"a ticket with a line break", Misbehaviour{.contentType = "application/json", .body = "{\"rt\": 1, \"t\": \"a\\r\\nX-Admin: 1\"}"}},
        {"a ticket over 4 KB", Misbehaviour{.contentType = "application/json", .body = R"({"rt": 1, "t": ")" + std::string(4097, 'T') + "\"}"}},
        {"a ticket outside ASCII", Misbehaviour{.contentType = "application/json", .body = R"({"rt": 1, "t": "票据"})"}},
        {"rt 2", Misbehaviour{.contentType = "application/json", .body = R"({"rt": 2, "t": "T"})"}},
        {"rt missing", Misbehaviour{.contentType = "application/json", .body = R"({"t": "T"})"}},
        {"empty body", Misbehaviour{.contentType = "application/json", .body = ""}},
        {"status 500", Misbehaviour{.status = 500}, false},
        {"dropped", Misbehaviour{.dropConnection = true}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Planted anew for each case, so that replacing or deleting the stored ticket would show.
        ASSERT_TRUE(AppSettings::setString(SettingsKeys::ticketStr, "OLD"));
        // Notifications, requests and events pile up across the cases; without clearing them, the
        // waits below could be satisfied by the previous case.
        posted.clear();
        server.clearRequests();
        server.community().clearEventsForTesting();
        server.setMisbehaviourForTesting("/api/sign_in", c.misbehaviour);
        LoginModel::shareLoginModel().signIn();
        ASSERT_TRUE(waitForPosts(1));
        settle(0.2);
        EXPECT_EQ(posted, std::vector<std::string>{"loginFirstNotifition"});
        EXPECT_EQ(LoginModel::storedTicket(), "OLD");
        // The old ticket stays in the keychain, but the session in memory does not take it up.
        EXPECT_EQ(LoginModel::shareLoginModel().ticketStr, "");
        // Without a new ticket the sequence stops: the old one is not used to fetch the user
        // record.
        EXPECT_TRUE(server.requestsTo("/api/user/").empty());
        // The reply itself was read, or the failure was the transport's: never a mix-up.
        ASSERT_TRUE(waitForEvents(c.replyDecoded ? 1 : 2));
        // A "request_error" event must be there exactly when the transport failed, which tells a
        // refusal by the server from a connection problem.
        bool transportError = false;
        for (auto& [action, message] : events())
            transportError |= action == "request_error";
        EXPECT_EQ(transportError, !c.replyDecoded);
    }
}

// The shell asks for the templates as soon as the ticket is stored: the notification goes out
// before the user-record request starts, not after it.
TEST_F(LoginModelTest, TemplatesAreAskedForBeforeTheUserRecordIsRequested)
{
    // Notifications and request starts are written to the same list, which is what makes their
    // relative order visible.
    std::vector<std::string> order;
    kit::NotificationCenter::defaultCenter().addObserver(&order, Notifications::GetTemplate,
        [&](const kit::Notification&) { order.emplace_back("GetTemplateNotification"); });
    kit::HttpClient::shared().setStartObserverForTesting([&](const kit::HttpRequest& request) {
        // Event uploads start at times of their own and would disturb the order. From the other
        // addresses the API base is cut off, which leaves "sign_in" and "user/".
        if (request.url.find("/log/") == std::string::npos)
            order.push_back(request.url.substr(server.apiBase().size()));
    });
    LoginModel::shareLoginModel().signIn();
    // Kept in a variable and asserted only after the clean-up: a fatal assertion here would return
    // with both observers still pointing at locals that are gone.
    bool done = waitForPosts(2);
    kit::HttpClient::shared().setStartObserverForTesting({});
    kit::NotificationCenter::defaultCenter().removeObserver(&order);
    ASSERT_TRUE(done);
    EXPECT_EQ(order, (std::vector<std::string>{"sign_in", "GetTemplateNotification", "user/"}));
}

// Two sign-ins under way at once (a retry tapped while the first is slow) whose replies come
// back in the other order: the reply that arrives last is the session, in the keychain and in
// memory alike.
TEST_F(LoginModelTest, TheLastSignInReplyToArriveIsTheSession)
{
    // Atomic because the server's handler increments it while the test's loop reads it.
    std::atomic<int> signIns {0};
    kit::test::HostileServer api([&](const kit::test::HostileRequest& r) {
        if (r.path != "/api/sign_in")
            return kit::test::HostileReply::json(R"({"rt": 1, "id": 1})");
        // The first sign-in to reach the server is answered after 0.8 seconds and the second at
        // once, so "SECOND" arrives before "FIRST".
        bool first = ++signIns == 1;
        auto reply = kit::test::HostileReply::json(first ? R"({"rt": 1, "t": "FIRST"})" : R"({"rt": 1, "t": "SECOND"})");
        reply.delaySeconds = first ? 0.8 : 0;
        return reply;
    });
    ASSERT_GT(api.start(), 0);
    ASSERT_TRUE(AppConfig::shared().setApiUrl(api.baseUrl() + "api/"));
    std::vector<std::string> tickets;
    // Reads the ticket in memory at the moment of each notification, which records the order in
    // which the replies took effect.
    kit::NotificationCenter::defaultCenter().addObserver(&tickets, Notifications::GetTemplate,
        [&](const kit::Notification&) { tickets.push_back(LoginModel::shareLoginModel().ticketStr); });
    LoginModel::shareLoginModel().signIn();
    // The second sign-in waits until the server has seen the first. Otherwise the two could arrive
    // in either order, and the delay might fall on the wrong one.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return signIns == 1; }, 5));
    LoginModel::shareLoginModel().signIn();
    bool both = kit::RunLoop::main().runUntil([&] { return tickets.size() == 2; }, 10);
    settle();
    kit::NotificationCenter::defaultCenter().removeObserver(&tickets);
    ASSERT_TRUE(both);
    // Proves that the replies did cross; had they come in order, the two checks below would test
    // something else.
    EXPECT_EQ(tickets, (std::vector<std::string>{"SECOND", "FIRST"})) << "the replies crossed";
    EXPECT_EQ(LoginModel::storedTicket(), "FIRST");
    EXPECT_EQ(LoginModel::shareLoginModel().ticketStr, "FIRST");
}

TEST_F(LoginModelTest, NoDeviceIdentifierNoSignIn)
{
    LoginModel::shareLoginModel().deviceTokenStr.clear();
    LoginModel::shareLoginModel().signIn();
    ASSERT_TRUE(waitForPosts(1));
    EXPECT_EQ(posted, std::vector<std::string>{"loginFirstNotifition"});
    // Not even a usage event is sent: the sign-in ends before anything reaches the network.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LoginModelTest, TheUserRecordCallsBackOnceWhateverRtSays)
{
    // Only "rt" 1 counts as success. The types of the other fields do not decide it: an id given
    // as text and a numeric name still yield a model.
    struct Case {
        const char* body;
        bool success;
    } cases[] = {
        {R"({"rt": 1, "id": 9007199254740993, "name": "阿狸", "avatar": "a/1.png"})", true},
        {R"({"rt": 1, "id": "42", "name": 7})", true},
        {R"({"rt": 0, "message": "login first"})", false},
        {R"({"rt": 2})", false},
        {R"({"id": 1})", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.setMisbehaviourForTesting("/api/user/", Misbehaviour{.contentType = "application/json", .body = c.body});
        int calls = 0;
        bool success = false;
        std::shared_ptr<UserInfoModel> model;
        ReplyResult result;
        LoginModel::shareLoginModel().getUserInfoDataWithBlock([&](bool s, std::shared_ptr<UserInfoModel> m, const ReplyResult& r) {
            ++calls;
            success = s;
            model = m;
            result = r;
        });
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return calls > 0; }, 10));
        settle(0.1);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(model != nullptr, c.success);
        // A refusal is still a reply, so the callback receives its JSON unchanged and not a
        // NetError.
        ASSERT_TRUE(std::holds_alternative<kit::Json>(result));
        EXPECT_EQ(std::get<kit::Json>(result), *kit::parseJson(c.body));
    }
    server.setMisbehaviourForTesting("/api/user/", Misbehaviour{.contentType = "application/json",
        .body = R"({"rt": 1, "id": 9007199254740993, "name": "阿狸", "avatar": "a/1.png"})"});
    std::shared_ptr<UserInfoModel> model;
    LoginModel::shareLoginModel().getUserInfoDataWithBlock([&](bool, std::shared_ptr<UserInfoModel> m, const ReplyResult&) { model = m; });
    // Waits for the model and not for the call, so a failed fetch ends in a timeout here and not
    // in a null access below.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return model != nullptr; }, 10));
    EXPECT_EQ(model->userInfoModelId, 9007199254740993LL);
    EXPECT_EQ(model->name, "阿狸");
    EXPECT_EQ(model->avatar, "a/1.png");

    server.setMisbehaviourForTesting("/api/user/", Misbehaviour{.status = 502});
    NetError error;
    int failures = 0;
    LoginModel::shareLoginModel().getUserInfoDataWithBlock([&](bool s, std::shared_ptr<UserInfoModel>, const ReplyResult& r) {
        failures += !s;
        // The error is copied only if the result holds one. With a JSON result it keeps its
        // initial state, and the status check fails.
        if (auto* e = std::get_if<NetError>(&r))
            error = *e;
    });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return failures > 0; }, 10));
    EXPECT_EQ(error.httpStatus, 502);
}

// The user record is the first reply after a sign-in: one nested far too deep (a 200 KB body
// of brackets) must end as a failed fetch, not as a crash when the reply is copied on.
TEST_F(LoginModelTest, ADeeplyNestedUserRecordIsOneFailure)
{
    // The brackets balance, so the text is well-formed JSON and its depth is the only thing that
    // can make it fail.
    std::string body;
    for (int i = 0; i < 100000; ++i)
        body += "[";
    for (int i = 0; i < 100000; ++i)
        body += "]";
    server.setMisbehaviourForTesting("/api/user/", Misbehaviour{.contentType = "application/json", .body = body});
    LoginModel::shareLoginModel().signIn();
    ASSERT_TRUE(waitForPosts(1));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !server.requestsTo("/api/user/").empty(); }, 10));
    settle(0.5);
    // The sign-in itself succeeded, so the templates were asked for. The failed record adds
    // neither an update nor a request to log in again.
    EXPECT_EQ(posted, std::vector<std::string>{"GetTemplateNotification"});
    EXPECT_FALSE(LoginModel::shareLoginModel().userInfoModel);

    int calls = 0;
    // Starts as true, so that the false checked below has to come from the callback.
    bool success = true;
    LoginModel::shareLoginModel().getUserInfoDataWithBlock([&](bool s, std::shared_ptr<UserInfoModel>, const ReplyResult& r) {
        ++calls;
        success = s;
        // A reply nested too deep is reported like a network error, unlike a refusal, which
        // arrives as JSON.
        EXPECT_TRUE(std::holds_alternative<NetError>(r));
    });
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return calls > 0; }, 10));
    settle(0.1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(success);
}

TEST_F(LoginModelTest, TheTicketStaysInTheKeychainFile)
{
    LoginModel::shareLoginModel().signIn();
    // Waits for the user record as well, so that whatever the app writes after a sign-in is on
    // disk before the files are searched.
    ASSERT_TRUE(waitForPosts(2));
    auto ticket = LoginModel::storedTicket();
    ASSERT_TRUE(ticket);
    AppSettings::setBool(SettingsKeys::isCheck, false);

    struct stat st {};
    ASSERT_EQ(::stat(kit::Keychain::filePath().c_str(), &st), 0);
    // The mask keeps the permission bits: reading and writing for the owner, nothing for group and
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Also shows that the ticket can be found as plain text, which gives the search through the
    // other files its meaning.
    EXPECT_NE(kit::readFile(kit::Keychain::filePath()).value_or("").find(*ticket), std::string::npos);

    // Nowhere else under the app's home: not in the defaults, not in any other file.
    for (auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        // Directories have no content to read, and the keychain file is the one place where the
        // ticket belongs.
        if (!entry.is_regular_file() || entry.path() == kit::Keychain::filePath())
            continue;
        EXPECT_EQ(kit::readFile(entry.path()).value_or("").find(*ticket), std::string::npos) << entry.path();
    }
    EXPECT_FALSE(kit::UserDefaults::standard().hasKey(SettingsKeys::ticketStr));
    // Nor in any usage event.
    ASSERT_TRUE(waitForEvents(2));
    settle();
    // Each event is searched as a whole, so the ticket would be found in whichever field it had
    // slipped into.
    for (auto& e : server.community().events())
        EXPECT_EQ(e.dump().find(*ticket), std::string::npos) << e.dump();
}

} // namespace
