/*
 * Checks how usage events are built and sent. A record is made from an action name and an optional
 * message, wrapped in a JSON array and posted as one multipart field; the callback then reports
 * success or the error. The record is tested by itself first, with a manual clock, and then as it
 * arrives at the test server. Order matters in the record, so keys are compared as a sequence.
 */
#include "Kit/Core/Text.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "NetworkFixture.h"

#include <set>

using namespace mirel;
using mirel::server::Misbehaviour;

namespace {

class LogRequestModelTest : public test::NetworkFixture {};

TEST_F(LogRequestModelTest, TheRecordHasItsFieldsInOrder)
{
    // The clock is set in seconds and the record gives milliseconds as text: 1.5 becomes "1500".
    kit::Clock::useManual(1.5);
    auto bare = LogRequestModel::makeRecord(LogAction::startup_splash, std::nullopt);
    std::vector<std::string> keys;
    for (auto& [key, value] : bare.items())
        keys.push_back(key);
    // Without a device token and a message there are eleven keys; "mac" and "message" are left
    // out, not sent empty.
    EXPECT_EQ(keys, (std::vector<std::string>{"action", "version", "source_1", "collect_time", "sub_version", "source_2",
                        "search_recommend", "search_key", "search_result", "search_click_type", "client"}));
    EXPECT_EQ(bare["collect_time"], "1500");
    EXPECT_EQ(bare["version"], "dueling_ios_v_2.3.1");
    EXPECT_EQ(bare["client"], "ios_dueling");

    LoginModel::shareLoginModel().deviceTokenStr = "DEV";
    auto full = LogRequestModel::makeRecord("main_tab_click_4", std::string(""));
    // Eleven plus "mac" and "message". An empty message is still a message; only nullopt leaves
    // the key out.
    EXPECT_EQ(full.size(), 13u);
    EXPECT_EQ(full["mac"], "DEV");
    EXPECT_EQ(full["message"], "");
    EXPECT_EQ(full.begin().key(), "action");
    EXPECT_EQ(std::next(full.begin()).key(), "mac");

    // A crash report that is not valid UTF-8 is still sent.
    auto repaired = LogRequestModel::makeRecord(LogAction::app_crash, std::string("bad \xff byte"));
    // The byte FF never occurs in UTF-8. It is replaced by U+FFFD, the three bytes EF BF BD, and
    // the text around it stays.
    EXPECT_EQ(repaired["message"], "bad \xEF\xBF\xBD byte");
}

TEST_F(LogRequestModelTest, SendsOneRecordInAFieldNamedDataWithoutTheTicket)
{
    // A known ticket is stored, so that its absence from the header and the content below means
    // something.
    AppSettings::setString(SettingsKeys::ticketStr, "T-SECRET");
    int calls = 0;
    bool success = false;
    LogRequestModel::postJsonLogWithAction(LogAction::emotion_page_save_to_local, std::string("http://p/1.gif"), [&](bool s, const ReplyResult&) {
        ++calls;
        success = s;
    });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return calls > 0; }, 10));
    EXPECT_TRUE(success);

    auto sent = server.requestsTo("/log/collect/action");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("ticket"), std::nullopt);
    ASSERT_EQ(sent[0].parts.size(), 1u);
    EXPECT_EQ(sent[0].parts[0].name, "data");
    EXPECT_EQ(sent[0].parts[0].fileName, "");
    EXPECT_NE(sent[0].parts[0].content.find('\n'), std::string::npos);
    auto body = kit::parseJson(sent[0].parts[0].content);
    ASSERT_TRUE(body && body->is_array());
    ASSERT_EQ(body->size(), 1u);
    EXPECT_EQ((*body)[0]["action"], "emotion_page_save_to_local");
    EXPECT_EQ((*body)[0]["message"], "http://p/1.gif");
    EXPECT_EQ(sent[0].parts[0].content.find("T-SECRET"), std::string::npos);

    // A failed send reports once, with the error.
    server.setMisbehaviourForTesting("/log/collect/action", Misbehaviour{.status = 503});
    calls = 0;
    ReplyResult result;
    LogRequestModel::postJsonLogWithAction(LogAction::startup_splash, std::string(""), [&](bool s, const ReplyResult& r) {
        ++calls;
        success = s;
        result = r;
    });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return calls > 0; }, 10));
    // Gives a second callback time to show up; without the pause, a count of 1 would prove little.
    settle(0.1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(success);
    EXPECT_TRUE(std::holds_alternative<NetError>(result));
}

TEST(LogActionTest, AllNamesAreDistinct)
{
    std::set<std::string_view> names(LogAction::all.begin(), LogAction::all.end());
    // A set drops duplicates, so two equal names would make it smaller than 104.
    EXPECT_EQ(names.size(), 104u);
    EXPECT_TRUE(names.contains("bbs_title_detai"));
    EXPECT_EQ(kit::format(std::string(LogAction::main_tab_click_format), 4), "main_tab_click_4");
}

} // namespace
