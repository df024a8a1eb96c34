/*
 * Drives the push, statistics, online settings and feedback singletons as an app would, then
 * checks what they leave in ServiceRecorder, in files under the home folder and on the main run
 * loop. A call is recorded at once, while notifications and completions wait for the loop, so the
 * tests look both before and after runPending. The services are process-wide, and the tests read
 * records by fixed index, so each one counts on starting with an empty record. Time is manual and
 * moves when a test advances the loop.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Services/AnalyticsFeedback.h"
#include "Kit/Services/AnalyticsPush.h"
#include "Kit/Services/AnalyticsStatistics.h"
#include "Kit/Services/OnlineSettings.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceState.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kit;

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::useManual(); }
    void TearDown() override { Clock::useReal(); }
    // As a member it is built before SetUp and destroyed after TearDown, so the home folder
    // outlives the manual clock at both ends.
    test::TemporaryHome home;
};

TEST_F(AnalyticsTest, RecorderKeepsTheCallOrderAcrossServices)
{
    auto& push = AnalyticsPush::shared();
    auto& statistics = AnalyticsStatistics::shared();
    push.startWithAppkey("k1", Json::object());
    statistics.setAppVersion("1.2");
    // The absent channel is recorded as an explicit null under channelId, not left out; the check
    // on record 1 of this service reads it below.
    statistics.startWithAppkey("k1", 0, std::nullopt);
    // One call, two records: its own and the analytics.onlineSettings.update it sets off. That is
    // how five calls in this test make a sequence of six.
    statistics.updateOnlineConfig();
    AnalyticsFeedback::shared().setAppkey("k1");
    EXPECT_EQ(ServiceRecorder::shared().sequence(),
        (std::vector<std::string>{"analytics.push.startWithAppkey", "analytics.statistics.setAppVersion",
            "analytics.statistics.startWithAppkey", "analytics.statistics.updateOnlineConfig",
            "analytics.onlineSettings.update", "analytics.feedback.setAppkey"}));
    // A service name selects itself and its parts, not names that merely begin alike.
    EXPECT_EQ(ServiceRecorder::shared().calls("analytics").size(), 6u);
    EXPECT_EQ(ServiceRecorder::shared().calls("analytics.statistics").size(), 3u);
    EXPECT_TRUE(ServiceRecorder::shared().calls("analytics.stat").empty());
    EXPECT_EQ(ServiceRecorder::shared().calls("analytics.statistics")[1].arguments["channelId"], Json(nullptr));
    // The index counts from zero over the whole sequence, not within the service: setAppkey is
    // feedback's first call but the sixth overall, hence 5.
    EXPECT_EQ(ServiceRecorder::shared().indexOf("analytics.feedback", "setAppkey"), 5);
    ServiceRecorder::shared().clear();
    EXPECT_TRUE(ServiceRecorder::shared().calls().empty());
}

TEST_F(AnalyticsTest, PageViewsCarryTheirDuration)
{
    auto& statistics = AnalyticsStatistics::shared();
    statistics.beginLogPageView("DuelViewController");
    // Moves the manual clock between begin and end, so the duration is exactly 2.5 and does not
    // depend on how fast the test runs.
    RunLoop::main().advance(2.5);
    statistics.endLogPageView("DuelViewController");
    // An end without a begin is still recorded, but without a seconds key, so a missing begin
    // cannot be mistaken for a visit of zero length.
    statistics.endLogPageView("NeverBegun");
    statistics.event("tab_click", "2");
    auto calls = ServiceRecorder::shared().calls("analytics.statistics");
    // Begin, two ends and the event make four. The assertion stops the test here because the lines
    // below index into the list.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_DOUBLE_EQ(calls[1].arguments["seconds"].get<double>(), 2.5);
    EXPECT_FALSE(calls[2].arguments.contains("seconds"));
    EXPECT_EQ(calls[3].arguments, (Json{{"eventId", "tab_click"}, {"label", "2"}}));
}

TEST_F(AnalyticsTest, OnlineSettingsComeFromTheFileAndAnnounceChanges)
{
    auto& settings = OnlineSettings::shared();
    int notified = 0;
    Json lastInfo;
    // The lambda holds references to locals of this test, so the observer, registered under this,
    // has to be removed before they go out of scope.
    NotificationCenter::defaultCenter().addObserver(this, OnlineSettings::didChangeNotification, [&](const Notification& n) {
        ++notified;
        lastInfo = n.userInfo;
    });

    EXPECT_FALSE(settings.update("key")); // no file yet
    ASSERT_TRUE(writeFileAtomically(OnlineSettings::filePath(), R"({"qq_group": "12345", "n": 7, "list": [1], "f": 1.5})"));
    EXPECT_FALSE(settings.update("")); // no key, no fetch
    // The file already exists, so an empty value here shows that the refused update did not load
    // it.
    EXPECT_EQ(settings.value("qq_group"), std::nullopt);

    // True means the file was read, not that something changed: the repeat below also returns true
    // and announces nothing.
    EXPECT_TRUE(settings.update("key"));
    EXPECT_EQ(settings.value("qq_group"), "12345");
    // Integers come back as their decimal text. The list and the fraction 1.5 have no text form
    // here and read as absent, without making the update fail.
    EXPECT_EQ(settings.value("n"), "7");
    EXPECT_EQ(settings.value("list"), std::nullopt);
    EXPECT_EQ(settings.value("f"), std::nullopt);
    EXPECT_EQ(notified, 0); // announced on the main loop, not inside the update
    RunLoop::main().runPending();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(lastInfo["qq_group"], "12345");

    EXPECT_TRUE(settings.update("key")); // same values: nothing to announce
    RunLoop::main().runPending();
    EXPECT_EQ(notified, 1);

    // A damaged or vanished file leaves the last good values in force.
    ASSERT_TRUE(writeFileAtomically(OnlineSettings::filePath(), "{\"qq_group\": "));
    EXPECT_FALSE(settings.update("key"));
    std::filesystem::remove(OnlineSettings::filePath());
    EXPECT_FALSE(settings.update("key"));
    EXPECT_EQ(settings.value("qq_group"), "12345");
    RunLoop::main().runPending();
    EXPECT_EQ(notified, 1);
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(AnalyticsTest, PushRegistrationHandsTheAppAStableTokenAndFilesTheDevice)
{
    auto& push = AnalyticsPush::shared();
    std::vector<std::string> tokens;
    push.setDeviceTokenHandler([&](const std::string& token) { tokens.push_back(token); });

    std::vector<std::optional<std::string>> errors;
    // Keeps just the error, where nullopt means success. The order of the calls gives the index: 0
    // is the tag before the start, 1 the tag after it, 2 the alias.
    auto completion = [&](const Json&, const std::optional<std::string>& error) { errors.push_back(error); };
    push.addTag("Mirelka", completion); // not started yet
    push.startWithAppkey("key", Json::object());
    NotificationAction accept {"action1_identifier", "Accept", NotificationAction::Activation::Foreground, false, false};
    NotificationAction reject {"action2_identifier", "Reject", NotificationAction::Activation::Background, true, true};
    push.registerRemoteNotificationSettings(AnalyticsPush::Badge | AnalyticsPush::Sound | AnalyticsPush::Alert,
        {{"category1", {accept, reject}}});
    // Accepted before a token is registered, unlike the alias on the next line, which needs one.
    push.addTag("Mirelka", completion);
    push.addAlias("user", AnalyticsFeedback::messageType, completion); // no token registered yet
    EXPECT_TRUE(tokens.empty());
    EXPECT_TRUE(errors.empty()); // completions come later, on the main loop
    RunLoop::main().runPending();

    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].size(), 64u);
    EXPECT_EQ(tokens[0], push.deviceToken());
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_TRUE(errors[0].has_value());
    EXPECT_FALSE(errors[1].has_value());
    EXPECT_TRUE(errors[2].has_value());

    // Being handed a token is not enough: the app has to give it back here before an alias is
    // accepted.
    push.registerDeviceToken(tokens[0]);
    push.addAlias(AnalyticsFeedback::shared().userId(), AnalyticsFeedback::messageType, completion);
    RunLoop::main().runPending();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_FALSE(errors[3].has_value());
    // The tag was sent twice, but the first call was refused, so it is listed once.
    EXPECT_EQ(push.tags(), std::vector<std::string>{"Mirelka"});

    // Index 2 must be the settings registration, the record that holds types and categories.
    // Another recorded push call ahead of it would shift the index. The three type flags joined
    // give 7.
    auto registration = ServiceRecorder::shared().calls("analytics.push")[2].arguments;
    EXPECT_EQ(registration["types"], 7);
    EXPECT_EQ(registration["categories"][0]["actions"][1],
        (Json{{"identifier", "action2_identifier"}, {"title", "Reject"}, {"activationMode", "background"},
            {"authenticationRequired", true}, {"destructive", true}}));

    // The token and the feedback user survive a restart of the library, in a private file.
    std::string userId = AnalyticsFeedback::shared().userId();
    // Drops what push holds in memory, so the token compared next has to come from storage.
    push.resetForTesting();
    EXPECT_EQ(push.deviceToken(), tokens[0]);
    EXPECT_EQ(AnalyticsFeedback::shared().userId(), userId);
    struct stat st {};
    ASSERT_EQ(::stat(ServiceState::filePath().c_str(), &st), 0);
    // The mask strips the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AnalyticsTest, FeedbackRepliesAreAnnounced)
{
    auto& feedback = AnalyticsFeedback::shared();
    std::vector<Json> received;
    NotificationCenter::defaultCenter().addObserver(this, AnalyticsFeedback::didReceiveNotification,
        [&](const Notification& n) { received.push_back(n.userInfo); });
    Json reply = {{"aps", {{"alert", "new reply"}}}, {"feedback", {{"content", "谢谢"}}}};
    EXPECT_FALSE(feedback.didReceiveRemoteNotification(reply)); // no key given yet
    feedback.setAppkey("key");
    // A notification without a feedback part is not claimed, even with the key set.
    EXPECT_FALSE(feedback.didReceiveRemoteNotification({{"aps", {{"alert", "news"}}}}));
    EXPECT_TRUE(feedback.didReceiveRemoteNotification(reply));
    RunLoop::main().runPending();
    // Three notifications were offered and one was accepted, so one is announced. It carries the
    // inner feedback object, not the whole payload, which is why content sits at its top level.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["content"], "谢谢");
    NotificationCenter::defaultCenter().removeObserver(this);
}
