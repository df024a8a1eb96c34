#include "EndToEnd/LaunchFixture.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Device/UrlOpener.h"
#include "Kit/Services/AnalyticsFeedback.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceSettings.h"
#include "Kit/Testing/RecordingUrlOpener.h"
#include "Main/AppShell/MobileDataPrompt.h"
#include "Main/Share/KXOpenURLManager.h"
#include "Main/Share/QQConnect.h"
#include "Main/Store/SQLiteManager.h"

#include <algorithm>
#include <filesystem>

using namespace mirel;
using namespace mirel::test;

namespace {
const std::vector<std::string> kCountEvents = {"my_combination_count", "my_recent_count", "my_star_count"};

LocalSaveModelPicModel row(const std::string& key)
{
    LocalSaveModelPicModel model;
    model.imageName = key;
    model.imageUrl = "http://127.0.0.1/pic/" + key;
    return model;
}
} // namespace

class AppLifecycleTest : public LaunchFixture {
protected:
    void SetUp() override
    {
        LaunchFixture::SetUp();
        AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
    }

    // Actions of the usage events sent after the first `from`, in sending order, without the
    // request layer's timing reports and the square's page view of its first page after sign-in.
    std::vector<std::string> actionsSince(std::size_t from)
    {
        std::vector<std::string> out;
        for (std::size_t i = from; i < sent.size(); ++i)
            if (!sent[i].first.starts_with("request_") && sent[i].first != "main_square_detail_pv")
                out.push_back(sent[i].first);
        return out;
    }

    std::size_t eventCount() { return sent.size(); }
};

// A cold launch reports the three counts once the app is active, without "startup_splash";
// coming back from the background sends "startup_splash" first; a mere deactivation only
// the counts.
TEST_F(AppLifecycleTest, ActivationsAndForegroundEntriesSendTheirEvents)
{
    int checks = 0;
    kit::NotificationCenter::defaultCenter().addObserver(&checks, Notifications::checkNetworkStatus,
        [&](const kit::Notification&) { ++checks; });
    launchAndSignIn();
    EXPECT_EQ(actionsSince(0), kCountEvents);

    auto& app = kit::Application::shared();
    std::size_t mark = eventCount();
    app.setHostMinimised(true);
    app.setHostMinimised(false);
    EXPECT_EQ(checks, 1);
    std::vector<std::string> expected = {"startup_splash"};
    expected.insert(expected.end(), kCountEvents.begin(), kCountEvents.end());
    EXPECT_EQ(actionsSince(mark), expected);
    EXPECT_EQ(sentStartingWith("startup_splash").at(0).second, "");

    mark = eventCount();
    app.setHostFocused(false);
    app.setHostFocused(true);
    EXPECT_EQ(actionsSince(mark), kCountEvents);
    EXPECT_EQ(checks, 1);
    kit::NotificationCenter::defaultCenter().removeObserver(&checks);
}

// The counts: the files of Documents/publish, then the rows of the recently used list and of
// the favourites.
TEST_F(AppLifecycleTest, CountEventsCarryThePublishedFilesAndTheListSizes)
{
    auto publish = kit::Paths::documents() / "publish";
    std::filesystem::create_directories(publish);
    for (const char* name : {"A.png", "B.gif"})
        ASSERT_TRUE(kit::writeFileAtomically(publish / name, "x"));
    auto& store = SQLiteManager::shareSQLiteManager();
    ASSERT_TRUE(store.initNearByDatabase());
    ASSERT_TRUE(store.initMyFavoriteDatabase());
    for (const char* key : {"1.gif", "2.gif", "3.gif"})
        ASSERT_TRUE(store.updateNearBy(row(key)));
    ASSERT_TRUE(store.updateMyFavoriteManager(row("9.gif")));

    launch();
    std::vector<std::pair<std::string, std::string>> expected = {
        {"my_combination_count", "2"}, {"my_recent_count", "3"}, {"my_star_count", "1"}};
    EXPECT_EQ(sentStartingWith("my_"), expected);
    // They arrive too (each on its own request, so in any order).
    ASSERT_TRUE(waitFor([&] { return eventsStartingWith("my_").size() >= 3; }));
    auto received = eventsStartingWith("my_");
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, expected);
}

// Push messages: the payload goes to the feedback part and the sender hears back exactly once.
TEST_F(AppLifecycleTest, RemoteNotificationsAreHandedOnAndAnsweredOnce)
{
    launch();
    auto& app = kit::Application::shared();
    struct Case {
        kit::Json payload;
        kit::BackgroundFetchResult expected;
    };
    const std::vector<Case> cases = {
        {{{"aps", {{"alert", "hi"}}}, {"feedback", {{"content", "谢谢反馈"}}}}, kit::BackgroundFetchResult::NewData},
        {{{"aps", {{"alert", "hi"}}}}, kit::BackgroundFetchResult::NoData},
    };
    for (const auto& c : cases) {
        std::vector<kit::BackgroundFetchResult> answers;
        app.receiveRemoteNotification(c.payload, [&](kit::BackgroundFetchResult r) { answers.push_back(r); });
        settle();
        ASSERT_EQ(answers.size(), 1u) << c.payload.dump();
        EXPECT_EQ(answers[0], c.expected) << c.payload.dump();
        EXPECT_EQ(kit::ServiceRecorder::shared().calls("analytics.feedback").back().arguments["payload"], c.payload);
    }
}

// Returning URLs go to the open-URL registry; one nobody takes is refused. A QQ sign-in that
// comes back through the stand-in app reaches the QQ connector by the same path.
TEST_F(AppLifecycleTest, ReturningUrlsReachTheRegistry)
{
    launch();
    auto& app = kit::Application::shared();
    EXPECT_FALSE(app.receiveOpenURL("someapp://callback?x=1"));
    int seen = 0;
    KXOpenURLManager::defaultManager().addHandler([&](const std::string& url) { return url.starts_with("mirelcheck:") && ++seen; },
        "AAA-check");
    EXPECT_TRUE(app.receiveOpenURL("mirelcheck://back"));
    EXPECT_EQ(seen, 1);
    KXOpenURLManager::defaultManager().addHandler({}, "AAA-check");

    // The stand-in QQ app answers a sign-in by itself and returns through the app's path.
    kit::ServiceSettings::setAnswersSignIn(true);
    bool signedIn = false;
    QQConnect::sharedInstance().authorizeQQSuccess([&] { signedIn = true; }, {});
    advance(1);
    EXPECT_TRUE(signedIn);
    EXPECT_TRUE(QQConnect::sharedInstance().isAuthorized());
}

// The crash report: sent whole as "app_crash", and the file goes only once the collector has it.
TEST_F(AppLifecycleTest, ErrorLogIsSentAndDeletedOnlyAfterDelivery)
{
    launch();
    auto file = kit::Paths::documents() / "error.log";
    ASSERT_TRUE(kit::writeFileAtomically(file, "崩溃 at frame 3\nsecond line\n"));

    server.setMisbehaviourForTesting("/log/collect/action", {.status = 500});
    delegate->postErrorLog();
    settle(1);
    EXPECT_TRUE(std::filesystem::exists(file)) << "kept while the collector refuses";

    server.clearMisbehavioursForTesting();
    delegate->postErrorLog();
    ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(file); }));
    auto crashes = eventsStartingWith("app_crash");
    ASSERT_EQ(crashes.size(), 2u) << "the refused one reached the collector too";
    EXPECT_EQ(crashes[1].second, "崩溃 at frame 3\nsecond line\n");

    delegate->postErrorLog();
    settle();
    EXPECT_EQ(sentStartingWith("app_crash").size(), 2u) << "no file, nothing sent";
}

// Off Wi-Fi the app asks once per run, as the square shows, whether to go on over mobile data.
TEST_F(AppLifecycleTest, MobileDataPromptIsSettledByTheUserOrByWifi)
{
    auto opener = std::make_shared<kit::RecordingUrlOpener>();
    kit::UrlOpener::setShared(opener);
    probe->flags = kit::ReachabilityFlags::Reachable | kit::ReachabilityFlags::IsWWAN;
    launch();
    ASSERT_TRUE(shell()->mobileDataPrompt());
    auto prompt = shell()->mobileDataPrompt()->alert();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->title(), MobileDataPrompt::title);
    EXPECT_EQ(prompt->cancelButtonTitle(), "继续下载");

    // "去开启WIFI": nothing here can open the phone's settings; the prompt stays.
    prompt->buttonAction(*prompt->okButton());
    EXPECT_TRUE(shell()->mobileDataPrompt()->alert());
    EXPECT_FALSE(AppSettings::boolValue(SettingsKeys::isCheck));

    // Back from the background on Wi-Fi: the question is settled and the prompt goes.
    probe->flags = kit::ReachabilityFlags::Reachable;
    auto& app = kit::Application::shared();
    app.setHostMinimised(true);
    app.setHostMinimised(false);
    EXPECT_FALSE(shell()->mobileDataPrompt()->alert());
    EXPECT_TRUE(AppSettings::boolValue(SettingsKeys::isCheck));
}

TEST_F(AppLifecycleTest, MobileDataPromptGoesOnContinue)
{
    probe->flags = std::nullopt; // no connection counts as not Wi-Fi
    launch();
    ASSERT_TRUE(shell()->mobileDataPrompt());
    auto prompt = shell()->mobileDataPrompt()->alert();
    ASSERT_TRUE(prompt);
    prompt->buttonAction(*prompt->cancelButton());
    EXPECT_FALSE(shell()->mobileDataPrompt()->alert());
    EXPECT_TRUE(AppSettings::boolValue(SettingsKeys::isCheck));
}
