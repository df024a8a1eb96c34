/*
 * Drives the one shared Application with the reports a host would send, and compares the callbacks
 * its delegate hears with an exact string. RecordingDelegate turns each callback into a word in
 * its log, so a missing, extra or misplaced callback changes the text. The application outlives
 * each test body and launches only once, so a test that needs a second launch calls
 * resetForTesting first. Answers about device tokens travel through the main run loop, and those
 * tests must run it before they look. The last test stands apart: it parses argument lists and
 * checks the values or the error text.
 */
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Hosts/Application.h"
#include "Kit/UI/Hosts/LaunchArguments.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace kit;

namespace {

// Writes every callback it hears into one line, in order.
class RecordingDelegate : public ApplicationDelegate {
public:
    std::string log;
    // When this is false the application still becomes active, but the launch URL is not handed to
    // openURL.
    bool launchAnswer = true;
    bool urlAnswer = true;
    // Runs inside didBecomeActive, after the word is logged, so whatever it calls on the
    // application is a re-entrant call.
    std::function<void(Application&)> onActive;
    // Left empty, it lets the completion go uncalled when the callback returns, which is how the
    // dropped case is produced.
    std::function<void(Application&, RemoteNotificationCompletion)> onRemote;
    std::string token;
    std::string tokenError;

    // The space goes in only when the log already holds something, so "launch" and "active" give
    // "launch active", and a cleared log starts again without a leading space.
    void note(const std::string& word) { log += (log.empty() ? "" : " ") + word; }

    bool didFinishLaunching(Application& app, const Json& options) override
    {
        // Only the presence of the URL is noted here; its text shows up later, in the word that
        // openURL writes.
        note(options.contains(Application::launchURLKey) ? "launch(url)" : "launch");
        return launchAnswer;
    }
    void willEnterForeground(Application&) override { note("foreground"); }
    void didBecomeActive(Application& app) override
    {
        note("active");
        if (onActive)
            onActive(app);
    }
    void willResignActive(Application&) override { note("resign"); }
    void didEnterBackground(Application&) override { note("background"); }
    void willTerminate(Application&) override { note("terminate"); }
    bool openURL(Application&, const std::string& url, const std::string& source, const Json&) override
    {
        // The source follows a comma only when there is one: "open(u,com.qq)" with it, "open(u)"
        // without.
        note("open(" + url + (source.empty() ? "" : "," + source) + ")");
        return urlAnswer;
    }
    void didRegisterForRemoteNotifications(Application&, const std::string& deviceToken) override
    {
        note("token");
        token = deviceToken;
    }
    void didFailToRegisterForRemoteNotifications(Application&, const std::string& error) override
    {
        note("token-failed");
        tokenError = error;
    }
    void didReceiveRemoteNotification(Application& app, const Json& userInfo, RemoteNotificationCompletion completion) override
    {
        note("remote");
        if (onRemote)
            onRemote(app, completion);
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    // Declared first, so the temporary home exists before the next member touches the shared
    // application, and it is destroyed last.
    test::TemporaryHome home;
    Application& app = Application::shared();
    // The test keeps its own reference, so the log can still be read after the application has
    // ended or been reset.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(ApplicationTest, HostReportsBecomeLifeCycleCallbacksInOrder)
{
    using Step = std::function<void(Application&)>;
    // Captures the fixture and not the delegate itself, so each run launches with the delegate
    // that the loop below has just put in place.
    Step launch = [this](Application& a) { a.launch(delegate); };
    Step focus = [](Application& a) { a.setHostFocused(true); };
    Step blur = [](Application& a) { a.setHostFocused(false); };
    Step minimise = [](Application& a) { a.setHostMinimised(true); };
    Step restore = [](Application& a) { a.setHostMinimised(false); };
    Step quit = [](Application& a) { a.terminate(); };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* expected;
    };
    // Being active takes both focus and a window that is not minimised. With launch, minimise,
    // blur, restore, the restore brings "foreground" but no "active", because the focus is still
    // missing. "resign" appears only if the app was active, so a minimised launch goes straight to
    // "background", and quitting from there adds just "terminate".
    const std::vector<Case> cases = {
        // A cold launch becomes active without entering the foreground.
        {"cold launch", {launch}, "launch active"},
        {"launch unfocused, then focus", {blur, launch, focus}, "launch active"},
        {"launch minimised", {minimise, launch}, "launch background"},
        {"focus lost and back", {launch, blur, focus}, "launch active resign active"},
        {"minimised and restored", {launch, minimise, restore}, "launch active resign background foreground active"},
        {"minimised while unfocused", {launch, blur, minimise, restore, focus},
            "launch active resign background foreground active"},
        {"restored without the focus", {launch, minimise, blur, restore}, "launch active resign background foreground"},
        {"repeated reports change nothing", {launch, focus, focus, restore}, "launch active"},
        {"closed while active", {launch, quit, quit}, "launch active resign background terminate"},
        {"closed from the background", {launch, minimise, quit}, "launch active resign background terminate"},
        {"reports after the end are ignored", {launch, quit, restore, focus, blur}, "launch active resign background terminate"},
        {"reports before launch say nothing", {blur, focus, minimise, restore, launch}, "launch active"},
    };
    for (const auto& c : cases) {
        // Forgets the last case's launch and also its focus and minimised reports; otherwise the
        // case that ends minimised would keep the next one from becoming active.
        app.resetForTesting();
        delegate = std::make_shared<RecordingDelegate>();
        for (const auto& step : c.steps)
            step(app);
        EXPECT_EQ(delegate->log, c.expected) << c.name;
    }
}

TEST_F(ApplicationTest, StateIsUpdatedBeforeEachCallbackAndReentrantCallsAreQueued)
{
    std::vector<ApplicationState> seen;
    // The hook reads the state before and after asking for the end, both times from within the
    // same callback.
    delegate->onActive = [&](Application& a) {
        seen.push_back(a.applicationState());
        a.terminate(); // closing from inside a callback finishes that callback first
        seen.push_back(a.applicationState());
    };
    // The queued end is worked off before launch returns, so the whole log can be compared without
    // running the loop.
    EXPECT_TRUE(app.launch(delegate));
    EXPECT_EQ(delegate->log, "launch active resign background terminate");
    // The first Active shows that the state had changed before the callback ran; the second shows
    // that terminate had not taken effect yet.
    EXPECT_EQ(seen, (std::vector<ApplicationState> {ApplicationState::Active, ApplicationState::Active}));
    EXPECT_TRUE(app.isTerminated());
    // A terminated app still reports Background, so isTerminated is what tells the two apart.
    EXPECT_EQ(app.applicationState(), ApplicationState::Background);
    EXPECT_FALSE(app.launch(std::make_shared<RecordingDelegate>())) << "an app launches once";
}

TEST_F(ApplicationTest, LaunchURLIsHandedOverAfterLaunchUnlessTheLaunchDeclines)
{
    Json options {{Application::launchURLKey, "wx123://oauth?code=1"}, {Application::launchSourceApplicationKey, "com.chat"}};
    app.launch(delegate, options);
    // The URL arrives between the launch and the activation, so the delegate has handled it by the
    // time it becomes active.
    EXPECT_EQ(delegate->log, "launch(url) open(wx123://oauth?code=1,com.chat) active");

    app.resetForTesting();
    delegate = std::make_shared<RecordingDelegate>();
    delegate->launchAnswer = false;
    app.launch(delegate, options);
    EXPECT_EQ(delegate->log, "launch(url) active");
}

TEST_F(ApplicationTest, OpenURLReachesTheDelegateOnlyWhileRunningAndOnlyForURLs)
{
    EXPECT_FALSE(app.receiveOpenURL("tencent1://x")) << "before launch";
    app.launch(delegate);
    delegate->log.clear();
    EXPECT_TRUE(app.receiveOpenURL("tencent1://qzapp/done", "com.qq"));
    // From here the delegate answers false, so a false result no longer tells whether it was
    // asked; the log compared after the loop does.
    delegate->urlAnswer = false;
    EXPECT_FALSE(app.receiveOpenURL("tencent1://other"));
    for (const char* bad : {"", "no scheme", ":empty", "1abc://x", "wx:", "wx:has space", "wx:tab\there"})
        EXPECT_FALSE(app.receiveOpenURL(bad)) << bad;
    EXPECT_EQ(delegate->log, "open(tencent1://qzapp/done,com.qq) open(tencent1://other)");

    // A delegate that answers only the form with the URL alone still gets it.
    struct OldForm : ApplicationDelegate {
        std::string got;
        bool didFinishLaunching(Application&, const Json&) override { return true; }
        bool handleOpenURL(Application&, const std::string& url) override
        {
            got = url;
            return true;
        }
    };
    // The application has already launched with the recording delegate and would refuse a second
    // one.
    app.resetForTesting();
    auto old = std::make_shared<OldForm>();
    app.launch(old);
    EXPECT_TRUE(app.receiveOpenURL("wxabc://pay"));
    EXPECT_EQ(old->got, "wxabc://pay");
    app.terminate();
    // This delegate answers true to whatever it gets, so false means the URL was stopped before
    // it.
    EXPECT_FALSE(app.receiveOpenURL("wxabc://late"));
}

TEST_F(ApplicationTest, RemoteNotificationCompletionIsReportedExactlyOnce)
{
    // A list rather than a single value, so that a second report would show as a second entry.
    std::vector<BackgroundFetchResult> results;
    auto handler = [&](BackgroundFetchResult r) { results.push_back(r); };
    app.launch(delegate);

    // Called twice: the first call counts.
    delegate->onRemote = [](Application&, RemoteNotificationCompletion done) {
        done(BackgroundFetchResult::NewData);
        done(BackgroundFetchResult::Failed);
    };
    app.receiveRemoteNotification(Json {{"aps", {{"alert", "hi"}}}}, handler);
    EXPECT_EQ(results, (std::vector {BackgroundFetchResult::NewData}));

    // Kept and called later, from a copy.
    RemoteNotificationCompletion kept;
    // The parameter dies when the callback returns, while the copy lives on. The empty result list
    // below shows that losing one copy does not count as dropping the completion.
    delegate->onRemote = [&](Application&, RemoteNotificationCompletion done) { kept = done; };
    results.clear();
    app.receiveRemoteNotification(Json::object(), handler);
    EXPECT_TRUE(results.empty());
    kept(BackgroundFetchResult::NoData);
    EXPECT_TRUE(kept.wasCalled());
    // Lets go of the last copy after it was called; this must not add the report meant for
    // uncalled completions, so one entry remains.
    kept = {};
    EXPECT_EQ(results, (std::vector {BackgroundFetchResult::NoData}));

    // Dropped uncalled: "no new data" is reported for it.
    delegate->onRemote = {};
    results.clear();
    // The completion dies uncalled during this call, so the default answer is already there on the
    // next line.
    app.receiveRemoteNotification(Json::object(), handler);
    EXPECT_EQ(results, (std::vector {BackgroundFetchResult::NoData}));

    // After the end nothing reaches the delegate, and the sender still hears back.
    app.terminate();
    results.clear();
    delegate->log.clear();
    app.receiveRemoteNotification(Json::object(), handler);
    // Failed, not NoData, keeps a notification that came too late apart from one the delegate
    // received and ignored.
    EXPECT_EQ(results, (std::vector {BackgroundFetchResult::Failed}));
    EXPECT_EQ(delegate->log, "");
}

TEST_F(ApplicationTest, DeviceTokenAnswersReachOnlyTheRunningDelegateOnALaterTurn)
{
    app.deliverDeviceToken("ab12");
    // Without running the loop the empty log would prove nothing, since answers are not delivered
    // at once even to a running app.
    RunLoop::main().runPending();
    EXPECT_EQ(delegate->log, "") << "before launch";
    app.launch(delegate);
    delegate->log.clear();
    app.deliverDeviceToken("ab12");
    app.deliverDeviceTokenError("no network");
    EXPECT_EQ(delegate->log, "") << "the answers come later";
    RunLoop::main().runPending();
    EXPECT_EQ(delegate->log, "token token-failed");
    EXPECT_EQ(delegate->token, "ab12");
    EXPECT_EQ(delegate->tokenError, "no network");
    // The error came after the token, yet the registration stands: a later failure does not undo
    // an earlier success.
    EXPECT_TRUE(app.isRegisteredForRemoteNotifications());

    // An answer still queued when the delegate goes reaches nobody, not even its successor.
    app.deliverDeviceToken("cd34");
    // The reset and the new launch both happen while "cd34" waits in the queue, so an answer that
    // looked up its delegate only on delivery would reach the wrong one.
    app.resetForTesting();
    auto next = std::make_shared<RecordingDelegate>();
    app.launch(next);
    RunLoop::main().runPending();
    EXPECT_EQ(next->log, "launch active");
    app.terminate();
    app.deliverDeviceToken("ef56");
    RunLoop::main().runPending();
    EXPECT_EQ(next->log, "launch active resign background terminate");
}

TEST_F(ApplicationTest, KeyWindowAndWindowsComeFromTheWindowStack)
{
    struct WindowDelegate : ApplicationDelegate {
        std::shared_ptr<Window> main;
        bool didFinishLaunching(Application&, const Json&) override
        {
            main = std::make_shared<Window>();
            main->makeKeyAndVisible();
            return true;
        }
        std::shared_ptr<Window> window() const override { return main; }
    };
    auto d = std::make_shared<WindowDelegate>();
    app.launch(d);
    auto alert = std::make_shared<Window>();
    // The alert is shown without being made key, so it stands above the main window while the key
    // window stays the same.
    alert->setWindowLevel(Window::levelAlert);
    alert->setHidden(false);
    EXPECT_EQ(app.keyWindow(), d->main);
    // The list runs from the lowest window to the highest, so the alert comes last.
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>> {d->main, alert}));
    EXPECT_EQ(Window::mainWindow(), d->main);
}

TEST(LaunchArgumentsTest, ReadsEveryOptionAndRefusesBadOnes)
{
    // Mixes both spellings of a value, "--home /tmp/h" and "--device=320x480", with options that
    // take none.
    const char* good[] = {"/usr/bin/mirel", "--home", "/tmp/h", "--device=320x480", "--config", "c.json", "--api",
        "http://127.0.0.1:9/api/", "--open-url", "wx1://back", "--headless", "--snapshots", "/tmp/s", "--wait", "1.5",
        "--exit-after-first-frame"};
    // The array has no closing null pointer, so the parser must stop at the count it is given.
    auto args = parseLaunchArguments(static_cast<int>(std::size(good)), good);
    ASSERT_TRUE(args) << args.error();
    // Only the last part of the program's path is kept.
    EXPECT_EQ(args->program, "mirel");
    EXPECT_EQ(args->home, std::filesystem::path("/tmp/h"));
    EXPECT_EQ(args->device, "320x480");
    EXPECT_EQ(args->configFile, std::filesystem::path("c.json"));
    EXPECT_EQ(args->apiUrl, "http://127.0.0.1:9/api/");
    EXPECT_EQ(args->openUrl, "wx1://back");
    EXPECT_TRUE(args->headless);
    EXPECT_EQ(args->snapshotFolder(), std::filesystem::path("/tmp/s"));
    EXPECT_DOUBLE_EQ(args->waitSeconds, 1.5);
    EXPECT_TRUE(args->exitAfterFirstFrame);

    struct Bad {
        std::vector<const char*> argv;
        const char* says;
    };
    // A missing value and an empty one get different messages, as "--home" and "--home=" show.
    // "-1" and "1e9" are well-formed numbers but out of range, and are refused in the same words
    // as "soon".
    const std::vector<Bad> bad = {
        {{"mirel", "--frobnicate"}, "unknown option"},
        {{"mirel", "stray"}, "unknown option"},
        {{"mirel", "--home"}, "--home needs a value"},
        {{"mirel", "--home="}, "--home needs a path"},
        {{"mirel", "--device", "iphone"}, "unknown device \"iphone\" (known: 375x667, 320x568, 320x480, 414x736, 375x667-zoomed)"},
        {{"mirel", "--open-url", "not a url"}, "--open-url needs a URL"},
        {{"mirel", "--wait", "soon"}, "--wait needs a number"},
        {{"mirel", "--wait", "-1"}, "--wait needs a number"},
        {{"mirel", "--wait", "1e9"}, "--wait needs a number"},
        {{"mirel", "--headless=yes"}, "--headless takes no value"},
    };
    for (const auto& b : bad) {
        auto parsed = parseLaunchArguments(static_cast<int>(b.argv.size()), b.argv.data());
        // Stops here if parsing succeeded, because the next line reads an error that would not
        // exist.
        ASSERT_FALSE(parsed) << b.says;
        // Looks for a part of the message, so the wording around it may change.
        EXPECT_NE(parsed.error().find(b.says), std::string::npos) << parsed.error();
    }
}

} // namespace
