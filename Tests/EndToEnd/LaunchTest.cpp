#include "EndToEnd/LaunchFixture.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Device/AdvertisingIdentifier.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Services/AnalyticsFeedback.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Main/About/RegisterProtocolViewController.h"
#include "Main/AppShell/FirstLaunchGuide.h"
#include "Main/AppShell/NewMessagePoll.h"
#include "Main/Duel/DuelViewController.h"
#include "Main/Home/HomeViewController.h"
#include "Main/Mine/MadeViewController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Widgets/LaunchLoadView.h"

#include <algorithm>
#include <filesystem>

using namespace mirel;
using namespace mirel::test;

namespace {

// One moment of the launch: what happened, and what the app looked like right then.
struct Step {
    std::string what;
    bool windowShown = false;
    bool ticketStored = false;
    bool tablesExist = false;
};

std::string requestName(const kit::HttpRequest& request)
{
    auto api = request.url.find("/api/");
    auto log = request.url.find("/log/");
    std::string path = api != std::string::npos ? request.url.substr(api + 5)
        : log != std::string::npos                ? "log/" + request.url.substr(log + 5)
                                                  : request.url;
    return "http " + request.method + " " + path.substr(0, path.find('?'));
}

std::vector<std::string> names(const std::vector<Step>& steps)
{
    std::vector<std::string> out;
    for (const auto& s : steps)
        out.push_back(s.what);
    return out;
}

class LaunchTest : public LaunchFixture {
protected:
    void record(const std::string& what)
    {
        auto window = delegate ? delegate->window() : nullptr;
        timeline.push_back({what, window && !window->isHidden() && window->isKeyWindow(), LoginModel::storedTicket().has_value(),
            std::filesystem::exists(kit::Paths::documents() / "tandrel.sqlite")});
    }

    std::vector<Step> timeline;
};

// The launch order, seen from outside: every call on an outside service and every request as
// it starts, each with the state of the window, the ticket and the tables at that moment.
TEST_F(LaunchTest, LaunchRunsItsStepsInOrderAndSignsInAfterwards)
{
    // What an earlier run left: a ticket and a settled mobile-data question.
    AppSettings::setString(SettingsKeys::ticketStr, "stale-ticket");
    AppSettings::setBool(SettingsKeys::isCheck, true);

    kit::ServiceRecorder::shared().setObserverForTesting([this](const kit::ServiceCall& call) { record(call.service + "." + call.operation); });
    kit::HttpClient::shared().setStartObserverForTesting([this](const kit::HttpRequest& request) { record(requestName(request)); });
    auto& center = kit::NotificationCenter::defaultCenter();
    int token = 0;
    for (const char* name : {Notifications::GetTemplate, Notifications::updateUserInfo, Notifications::loginFirst})
        center.addObserver(&token, name, [this](const kit::Notification& n) { record(n.name); });

    delegate = std::make_shared<DUAppDelegate>();
    kit::Application::shared().launch(delegate);
    EXPECT_EQ(DUAppDelegate::current(), delegate) << "screens reach the app's delegate";
    const std::size_t launchEnd = timeline.size();
    std::vector<Step> launchSteps(timeline.begin(), timeline.end());

    // The launch itself, in order. The sign-in goes out after the push registration and
    // before the feedback part; the tables come last and are not in this list.
    std::vector<std::string> expected = {
        "wechat.registerApp",
        "qq.createAuth",
        "analytics.push.startWithAppkey",
        "analytics.statistics.setLogEnabled",
        "analytics.statistics.setAppVersion",
        "analytics.statistics.startWithAppkey",
        "analytics.statistics.updateOnlineConfig",
        "analytics.onlineSettings.update",
        "analytics.push.registerRemoteNotificationSettings",
        "analytics.push.addTag",
        "analytics.push.setBadgeClear",
        "analytics.push.setLogEnabled",
        "http POST sign_in",
    };
    auto launched = names(launchSteps);
    ASSERT_GE(launched.size(), expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(launched.begin(), launched.begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(launched[expected.size()], "analytics.feedback.setAppkey");
    EXPECT_EQ(launched[expected.size() + 1], "analytics.onlineSettings.update");

    for (std::size_t i = 0; i < expected.size() + 2; ++i) {
        EXPECT_TRUE(launchSteps[i].windowShown) << "the window shows before " << launchSteps[i].what;
        EXPECT_FALSE(launchSteps[i].ticketStored) << "the old ticket is gone before " << launchSteps[i].what;
        EXPECT_FALSE(launchSteps[i].tablesExist) << "nothing touches the tables before " << launchSteps[i].what;
    }
    EXPECT_TRUE(std::filesystem::exists(kit::Paths::documents() / "tandrel.sqlite")) << "the tables are made at the end";
    EXPECT_FALSE(AppSettings::boolValue(SettingsKeys::isCheck));
    const std::string identifier = kit::AdvertisingIdentifier::identifier();
    EXPECT_EQ(AppSettings::string(SettingsKeys::deviceTokenStr), identifier);
    EXPECT_EQ(LoginModel::shareLoginModel().deviceTokenStr, identifier);

    // The values handed over: ids from the configuration, no secrets, the two push actions.
    auto& recorder = kit::ServiceRecorder::shared();
    EXPECT_EQ(recorder.calls("wechat").front().arguments["appId"], "wx5d1a7c3e9b2f4a60");
    EXPECT_EQ(recorder.calls("qq").front().arguments["appId"], "1104865123");
    auto registration = recorder.calls("analytics.push")[1];
    ASSERT_EQ(registration.operation, "registerRemoteNotificationSettings");
    EXPECT_EQ(registration.arguments["types"], 7);
    const auto& actions = registration.arguments["categories"][0]["actions"];
    EXPECT_EQ(registration.arguments["categories"][0]["identifier"], "category1");
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]["identifier"], "action1_identifier");
    EXPECT_EQ(actions[0]["activationMode"], "foreground");
    EXPECT_EQ(actions[1]["title"], "Reject");
    EXPECT_TRUE(actions[1]["destructive"].get<bool>());
    EXPECT_TRUE(actions[1]["authenticationRequired"].get<bool>());
    EXPECT_EQ(recorder.calls("analytics.statistics")[2].arguments["reportPolicy"], 0);

    // Then the reply: the ticket is stored before "GetTemplateNotification", and the user
    // record is asked for only after it.
    ASSERT_TRUE(waitFor([] { return LoginModel::shareLoginModel().userInfoModel != nullptr; }));
    settle();
    std::vector<Step> after(timeline.begin() + static_cast<long>(launchEnd), timeline.end());
    auto laterNames = names(after);
    auto at = [&](const std::string& what) {
        return std::find(laterNames.begin(), laterNames.end(), what) - laterNames.begin();
    };
    ASSERT_LT(at(Notifications::GetTemplate), static_cast<long>(laterNames.size()));
    EXPECT_TRUE(after[static_cast<std::size_t>(at(Notifications::GetTemplate))].ticketStored);
    EXPECT_LT(at(Notifications::GetTemplate), at("http GET user/"));
    EXPECT_LT(at("http GET user/"), at(Notifications::updateUserInfo));
    EXPECT_EQ(at(Notifications::loginFirst), static_cast<long>(laterNames.size())) << "the sign-in worked";
    for (std::size_t i = 0; i < static_cast<std::size_t>(at(Notifications::GetTemplate)); ++i)
        EXPECT_FALSE(after[i].ticketStored) << "no ticket before the reply, at " << after[i].what;

    // What the server saw: the device identifier with "tp" 1 and no ticket; later requests
    // carry the new one.
    auto signIns = server.requestsTo("/api/sign_in");
    ASSERT_EQ(signIns.size(), 1u);
    EXPECT_EQ(signIns[0].param("device_id"), identifier);
    EXPECT_EQ(signIns[0].param("tp"), "1");
    EXPECT_FALSE(signIns[0].header("ticket"));
    auto ticket = LoginModel::storedTicket();
    ASSERT_TRUE(ticket);
    EXPECT_NE(*ticket, "stale-ticket");
    auto users = server.requestsTo("/api/user/");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].header("ticket"), *ticket);

    // The push part answered the registration with a token: it is registered and the device
    // filed under the feedback conversation.
    ASSERT_TRUE(waitFor([&] { return recorder.indexOf("analytics.push", "addAlias") >= 0; }));
    EXPECT_LT(recorder.indexOf("analytics.push", "registerDeviceToken"), recorder.indexOf("analytics.push", "addAlias"));
    auto alias = recorder.calls("analytics.push").back();
    EXPECT_EQ(alias.arguments["type"], kit::AnalyticsFeedback::messageType);
    EXPECT_EQ(alias.arguments["alias"], kit::AnalyticsFeedback::shared().userId());
    kit::NotificationCenter::defaultCenter().removeObserver(&token);
}

// A newcomer swipes through the guide, enters, and moves between the tabs; each switch is
// reported with its tab's number, and a tap on the shown tab reports nothing.
TEST_F(LaunchTest, NewcomerEntersThroughTheGuideAndEveryTabSwitchIsCounted)
{
    launchAndSignIn();
    auto duel = std::dynamic_pointer_cast<DuelViewController>(shell()->navigationControllerAt(0)->viewControllers().front());
    ASSERT_TRUE(duel);
    auto guideWindow = shell()->firstLaunchGuide()->window();
    ASSERT_TRUE(guideWindow && !guideWindow->isHidden()) << "a fresh home shows the guide";
    auto guide = shell()->firstLaunchGuide()->guide();

    // A tab tap while the guide is up lands on the guide, not the tabs.
    kit::driver::tapAt(tabPoint(3));
    EXPECT_EQ(shell()->selectedIndex(), 0);

    for (int page = 1; page < LaunchLoadView::pageCount; ++page) {
        kit::driver::swipe(*guide, kit::driver::SwipeDirection::Left);
        advance(1);
    }
    EXPECT_EQ(guide->pageControl()->currentPage(), LaunchLoadView::pageCount - 1);
    ASSERT_TRUE(kit::driver::tap(*guide->enterButton()));
    advance(LaunchLoadView::fadeDuration + 0.01);
    EXPECT_TRUE(guideWindow->isHidden());
    EXPECT_TRUE(AppSettings::boolValue(SettingsKeys::isFirstLaunch));

    sent.clear();
    for (int index : {3, 4, 0, 1, 2, 2}) {
        kit::driver::tapAt(tabPoint(index));
        EXPECT_EQ(shell()->selectedIndex(), index);
        // Only the shown tab's stack is in the shell's view.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(shell()->navigationControllerAt(i)->view()->superview() != nullptr, i == index) << "tab " << i;
    }
    std::vector<std::pair<std::string, std::string>> expected = {
        {"main_tab_click_4", "我的"}, {"main_tab_click_5", "关于"}, {"main_tab_click_0", "Mirel"},
        {"main_tab_click_1", "新图"}, {"main_tab_click_2", "制图"}};
    EXPECT_EQ(sentStartingWith("main_tab_click_"), expected);
    // And the collector got them all.
    ASSERT_TRUE(waitFor([&] { return eventsStartingWith("main_tab_click_").size() >= 5; }));
    settle();
    auto received = eventsStartingWith("main_tab_click_");
    std::sort(received.begin(), received.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(received, expected);
}

// The tab bar slides out to the left while a stack holds more than its root and back when it
// returns to it.
TEST_F(LaunchTest, TabBarSlidesAwayOnPushAndBackOnPop)
{
    AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
    launchAndSignIn();
    auto bar = shell()->tabBarView();
    const double W = kit::Screen::main().bounds().width();
    auto stack = shell()->navigationControllerAt(0);

    stack->pushViewController(std::make_shared<BaseViewController>(), true);
    EXPECT_DOUBLE_EQ(bar->left(), -W);
    advance(MainViewController::slideDuration / 2);
    double halfway = bar->presentation().center.x - bar->bounds().width() / 2;
    EXPECT_LT(halfway, -W * 0.1);
    EXPECT_GT(halfway, -W * 0.9);
    advance(MainViewController::slideDuration);
    EXPECT_DOUBLE_EQ(bar->presentation().center.x - W / 2, -W);
    EXPECT_DOUBLE_EQ(bar->top(), kit::Screen::main().bounds().height() - TabbarView::barHeight) << "it keeps its height";

    stack->pushViewController(std::make_shared<BaseViewController>(), true);
    advance(1);
    EXPECT_DOUBLE_EQ(bar->left(), -W) << "a third screen keeps it out";

    stack->popViewControllerAnimated(true);
    advance(1);
    EXPECT_DOUBLE_EQ(bar->left(), -W);
    stack->popViewControllerAnimated(true);
    EXPECT_DOUBLE_EQ(bar->left(), 0);
    advance(1);
    EXPECT_DOUBLE_EQ(bar->presentation().center.x, W / 2);
}

// A back swipe let go early brings the bar in as it starts and must put it away again when the
// pop is undone: otherwise it stays over the pushed screen, its tabs live under the finger.
TEST_F(LaunchTest, AnUndoneBackSwipePutsTheTabBarAwayAgain)
{
    AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
    launchAndSignIn();
    auto bar = shell()->tabBarView();
    const double W = kit::Screen::main().bounds().width();
    auto stack = shell()->navigationControllerAt(0);
    auto pushed = std::make_shared<BaseViewController>();
    stack->pushViewController(pushed, true);
    advance(1);
    ASSERT_DOUBLE_EQ(bar->left(), -W);

    // A short, slow swipe from the left edge: the pop starts, then is called off.
    kit::driver::drag({5, 300}, {80, 300}, 1.0, 10);
    advance(1);
    ASSERT_EQ(stack->topViewController(), pushed) << "the pop was undone";
    EXPECT_DOUBLE_EQ(bar->left(), -W);
    advance(MainViewController::slideDuration);
    EXPECT_DOUBLE_EQ(bar->presentation().center.x - W / 2, -W);
    kit::driver::tapAt(tabPoint(3));
    EXPECT_EQ(shell()->selectedIndex(), 0) << "no tab under the pushed screen";

    // A full swipe still pops, and the bar comes back.
    kit::driver::drag({5, 300}, {300, 300}, 0.3, 10);
    advance(1);
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    EXPECT_DOUBLE_EQ(bar->left(), 0);
}

// The marker the duel square polls for puts the dot on "制图" until the user opens the
// template page's newest tile; the page then keeps the marker as seen.
TEST_F(LaunchTest, NewestTopicMarkerShowsTheDotUntilTheNewestTileIsOpened)
{
    AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
    std::optional<std::int64_t> marker;
    int token = 0;
    kit::NotificationCenter::defaultCenter().addObserver(&token, Notifications::newMessageHint, [&](const kit::Notification& n) {
        marker = std::any_cast<std::int64_t>(n.object);
    });
    launchAndSignIn();
    ASSERT_TRUE(waitFor([&] { return marker.has_value(); })) << "the square polls once signed in";
    ASSERT_NE(*marker, 0);
    EXPECT_TRUE(shell()->tabBarView()->isNewMessageCircleShown());

    kit::driver::tapAt(tabPoint(2));
    auto home = std::dynamic_pointer_cast<HomeViewController>(shell()->navigationControllerAt(2)->viewControllers().front());
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->isNewMessageCircleShown());
    EXPECT_TRUE(shell()->tabBarView()->isNewMessageCircleShown()) << "switching tabs does not hide it";

    ASSERT_TRUE(kit::driver::tap(*home->newestTile()));
    EXPECT_FALSE(home->isNewMessageCircleShown());
    EXPECT_FALSE(shell()->tabBarView()->isNewMessageCircleShown());
    EXPECT_EQ(AppSettings::integerValue(SettingsKeys::last_tid), *marker);

    // The next poll brings the same marker: no dot.
    kit::driver::tapAt(tabPoint(0));
    marker.reset();
    advance(NewMessagePoll::pollSeconds);
    ASSERT_TRUE(waitFor([&] { return marker.has_value(); }));
    EXPECT_FALSE(shell()->tabBarView()->isNewMessageCircleShown());
    kit::NotificationCenter::defaultCenter().removeObserver(&token);
}

// The retry question says what the server said when it refused the sign-in, and blames the
// network for anything else: no reason, a failed request, nonsense, or a reason too long to show.
TEST_F(LaunchTest, TheRetryQuestionSaysWhyTheServerRefusedTheSignIn)
{
    AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
    struct Case {
        int status;
        std::string body;
        std::string title;
    };
    const std::string longReason(400, 'x');
    const std::vector<Case> cases {
        {200, R"({"rt": 0, "message": "服务器的用户已满，请稍后再试"})", "服务器的用户已满，请稍后再试"},
        {200, R"({"rt": 0})", MainViewController::retryTitle},
        {200, R"({"rt": 1, "t": ""})", MainViewController::retryTitle},
        {200, R"({"rt": 0, "message": ")" + longReason + R"("})", MainViewController::retryTitle},
        {200, "not json", MainViewController::retryTitle},
        {503, R"({"rt": 0, "message": "down"})", MainViewController::retryTitle},
    };
    bool launched = false;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].body);
        server.setMisbehaviourForTesting("/api/sign_in", {.status = cases[i].status, .contentType = "application/json", .body = cases[i].body});
        if (!launched) {
            launch();
            launched = true;
        } else {
            shell()->retryAlert()->pressButton(1);
            ASSERT_TRUE(waitFor([&] { return signInRequests() == i + 1; }));
        }
        ASSERT_TRUE(waitFor([&] { return shell()->retryAlert() != nullptr && shell()->retryAlert()->title() == cases[i].title; }))
            << (shell()->retryAlert() ? shell()->retryAlert()->title() : std::string("no alert"));
        EXPECT_FALSE(LoginModel::storedTicket());
    }
}

// A refused sign-in brings the retry question, once however often it is asked for; "不重试"
// sends nothing, "重试" signs in again and asks again while the server still refuses.
TEST_F(LaunchTest, RefusedSignInOffersOneRetryAlertAndRetrySignsIn)
{
    AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
    server.setMisbehaviourForTesting("/api/sign_in", {.status = 200, .contentType = "application/json",
        .body = R"({"rt": 0, "message": "busy"})"});
    launch();
    ASSERT_TRUE(waitFor([&] { return shell()->retryAlert() != nullptr; }));
    auto alert = shell()->retryAlert();
    EXPECT_EQ(alert->title(), "busy") << "the server's reason, not a bad network";
    EXPECT_EQ(alert->message(), "");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string> {"不重试", "重试"}));
    EXPECT_FALSE(LoginModel::storedTicket());

    // More refusals while it is up do not stack more alerts.
    kit::NotificationCenter::defaultCenter().post(Notifications::loginFirst);
    kit::NotificationCenter::defaultCenter().post(Notifications::loginFirst);
    EXPECT_EQ(kit::AlertView::visibleAlerts().size(), 1u);

    alert->pressButton(0);
    settle();
    EXPECT_EQ(kit::AlertView::visibleAlerts().size(), 0u);
    EXPECT_EQ(signInRequests(), 1u) << "不重试 sends nothing";

    // A later "login first" reply asks again; a retry that is refused again asks once more.
    kit::NotificationCenter::defaultCenter().post(Notifications::loginFirst);
    ASSERT_TRUE(shell()->retryAlert());
    shell()->retryAlert()->pressButton(1);
    ASSERT_TRUE(waitFor([&] { return signInRequests() == 2 && shell()->retryAlert() != nullptr; }));
    EXPECT_EQ(kit::AlertView::visibleAlerts().size(), 1u);

    // The server is back: "重试" signs in and the first pages load with the ticket.
    server.clearMisbehavioursForTesting();
    bool templatesAsked = false;
    int token = 0;
    kit::NotificationCenter::defaultCenter().addObserver(&token, Notifications::GetTemplate, [&](const kit::Notification&) {
        templatesAsked = true;
    });
    shell()->retryAlert()->pressButton(1);
    ASSERT_TRUE(waitFor([&] { return LoginModel::storedTicket().has_value(); }));
    settle();
    EXPECT_TRUE(templatesAsked);
    EXPECT_EQ(signInRequests(), 3u);
    EXPECT_FALSE(shell()->retryAlert());
    // The square, on screen, loads its first page now that there is a ticket.
    EXPECT_TRUE(waitFor([&] {
        for (const auto& request : server.requests())
            if (request.path.ends_with("/theme/plaza") && request.header("ticket") == LoginModel::storedTicket())
                return true;
        return false;
    }));
    kit::NotificationCenter::defaultCenter().removeObserver(&token);
}

// A server that cannot be reached ends in the same question.
TEST_F(LaunchTest, UnreachableSignInAlsoOffersTheRetry)
{
    AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
    server.setMisbehaviourForTesting("/api/sign_in", {.dropConnection = true});
    launch();
    ASSERT_TRUE(waitFor([&] { return shell()->retryAlert() != nullptr; }));
    EXPECT_FALSE(LoginModel::storedTicket());
}

// The dot on "制图" by the marker, the marker last seen and the tab on show.
TEST_F(LaunchTest, DotFollowsTheMarkerTheStoredMarkerAndTheShownTab)
{
    AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
    launchAndSignIn();
    auto bar = shell()->tabBarView();
    struct Case {
        std::optional<std::int64_t> stored;
        std::int64_t marker;
        int tab;
        bool dot;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 0, 0, false},  // nothing stored reads as 0
        {std::nullopt, 42, 1, true},  // any other marker shows it
        {42, 42, 3, false},           // the marker already seen
        {42, 43, 2, false},           // "制图" shows its own marker
        {7, 8, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker);
        kit::NotificationCenter::defaultCenter().post(Notifications::hiddenNewMessageCircle);
        if (c.stored)
            AppSettings::setInteger(SettingsKeys::last_tid, *c.stored);
        else
            AppSettings::remove(SettingsKeys::last_tid);
        bar->selectItem(c.tab);
        kit::NotificationCenter::defaultCenter().post(Notifications::newMessageHint, c.marker);
        EXPECT_EQ(bar->isNewMessageCircleShown(), c.dot);
        EXPECT_EQ(shell()->lastTid(), c.marker);
        bar->selectItem(0);
        EXPECT_EQ(bar->isNewMessageCircleShown(), c.dot) << "leaving or entering a tab changes nothing";
    }
}

// Once the newcomer has entered, the guide never shows again: it is let go, with its window and
// its decoded full-screen pictures, instead of staying in memory for the whole run.
TEST_F(LaunchTest, TheFinishedGuideIsLetGo)
{
    launchAndSignIn();
    auto duel = std::dynamic_pointer_cast<DuelViewController>(shell()->navigationControllerAt(0)->viewControllers().front());
    ASSERT_TRUE(duel && shell()->firstLaunchGuide()->guide());
    std::weak_ptr<LaunchLoadView> guide = shell()->firstLaunchGuide()->guide();
    std::weak_ptr<kit::Window> window = shell()->firstLaunchGuide()->window();
    std::weak_ptr<kit::View> firstPicture = guide.lock()->scrollView()->subviews().front();
    {
        auto shown = guide.lock();
        auto& scroll = *shown->scrollView();
        scroll.setContentOffset({scroll.contentSize().width - scroll.bounds().width(), 0});
        ASSERT_TRUE(kit::driver::tap(*shown->enterButton()));
    }
    advance(LaunchLoadView::fadeDuration + 0.01);
    settle();
    EXPECT_FALSE(shell()->firstLaunchGuide()->guide());
    EXPECT_FALSE(shell()->firstLaunchGuide()->window());
    EXPECT_TRUE(guide.expired());
    EXPECT_TRUE(window.expired());
    EXPECT_TRUE(firstPicture.expired());
    EXPECT_TRUE(AppSettings::boolValue(SettingsKeys::isFirstLaunch));

    // The square shows again without it.
    kit::driver::tapAt(tabPoint(3));
    kit::driver::tapAt(tabPoint(0));
    EXPECT_EQ(shell()->selectedIndex(), 0);
    EXPECT_FALSE(shell()->firstLaunchGuide()->window());
}

// The guide's link opens the agreement on the square's stack; coming back shows the guide again,
// still on its last page.
TEST_F(LaunchTest, AgreementLinkOpensTheAgreementAndBackReturnsToTheGuide)
{
    launchAndSignIn();
    auto stack = shell()->navigationControllerAt(0);
    auto duel = std::dynamic_pointer_cast<DuelViewController>(stack->viewControllers().front());
    auto guide = shell()->firstLaunchGuide()->guide();
    auto& scroll = *guide->scrollView();
    scroll.setContentOffset({scroll.contentSize().width - scroll.bounds().width(), 0});

    ASSERT_TRUE(kit::driver::tap(*guide->agreementLink()));
    EXPECT_TRUE(shell()->firstLaunchGuide()->window()->isHidden());
    advance(1);
    auto page = std::dynamic_pointer_cast<RegisterProtocolViewController>(stack->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleLable()->text(), RegisterProtocolViewController::pageTitle);
    ASSERT_TRUE(page->documentLabel()->attributedText());
    EXPECT_TRUE(page->documentLabel()->attributedText()->string().starts_with("Mirelka软件许可及服务协议"));
    EXPECT_GT(page->scrollView()->contentSize().height, page->scrollView()->bounds().height()) << "the whole text scrolls";
    EXPECT_DOUBLE_EQ(shell()->tabBarView()->left(), -kit::Screen::main().bounds().width());

    page->backAction();
    advance(1);
    EXPECT_EQ(stack->topViewController(), duel);
    EXPECT_FALSE(shell()->firstLaunchGuide()->window()->isHidden()) << "not entered yet: the guide is back";
    EXPECT_EQ(guide->pageControl()->currentPage(), LaunchLoadView::pageCount - 1);
    EXPECT_DOUBLE_EQ(shell()->tabBarView()->left(), 0);
}

// The mine page shows the signed-in user's name and avatar, and draws them again when the
// record changes.
TEST_F(LaunchTest, MinePageDrawsTheUserRecordAgainWhenItChanges)
{
    AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
    launchAndSignIn();
    kit::driver::tapAt(tabPoint(3));
    auto mine = std::dynamic_pointer_cast<MadeViewController>(shell()->navigationControllerAt(3)->viewControllers().front());
    ASSERT_TRUE(mine);
    auto record = LoginModel::shareLoginModel().userInfoModel;
    EXPECT_EQ(mine->nickNameLabel()->text(), record->name);

    auto png = kit::PngCodec::encode(kit::Bitmap::make(8, 8));
    ASSERT_TRUE(png);
    server.community().storePicture("avatars/a.png", {*png, "image/png"});
    auto changed = std::make_shared<UserInfoModel>(*record);
    changed->name = "新的名字";
    changed->avatar = "avatars/a.png";
    LoginModel::shareLoginModel().userInfoModel = changed;
    auto placeholder = mine->userAvatarImgView()->image();
    kit::NotificationCenter::defaultCenter().post(Notifications::updateUserInfo);
    EXPECT_EQ(mine->nickNameLabel()->text(), "新的名字");
    EXPECT_EQ(mine->avatarUrl(), server.pictureBase() + "avatars/a.png");
    ASSERT_TRUE(waitFor([&] { return mine->userAvatarImgView()->image() != placeholder; }));
    EXPECT_EQ(mine->userAvatarImgView()->image()->pixelWidth(), 8);
}

// An avatar that only mentions the picture host somewhere in its text is still a path on that
// host: the page never fetches from wherever the record points.
TEST_F(LaunchTest, MinePageLoadsAvatarsOnlyFromThePictureHost)
{
    AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
    launchAndSignIn();
    kit::driver::tapAt(tabPoint(3));
    auto mine = std::dynamic_pointer_cast<MadeViewController>(shell()->navigationControllerAt(3)->viewControllers().front());
    ASSERT_TRUE(mine);
    auto changed = std::make_shared<UserInfoModel>(*LoginModel::shareLoginModel().userInfoModel);
    const std::string lure = "http://127.0.0.2:1/steal?from=" + server.pictureBase() + "a.png";
    changed->avatar = lure;
    LoginModel::shareLoginModel().userInfoModel = changed;
    kit::NotificationCenter::defaultCenter().post(Notifications::updateUserInfo);
    EXPECT_EQ(mine->avatarUrl(), server.pictureBase() + lure);
}

} // namespace
