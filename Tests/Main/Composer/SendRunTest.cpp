/*
 * Exercises a send's life cycle and its failure wording with hand-built replies. begin() yields a
 * token that isCurrent() checks against the running send; end() stops the send, hides the wait
 * window and shows its message on the given view. The second test passes upload outcomes to
 * failureText() and compares the exact strings.
 */
#include "Main/Composer/SendRun.h"

#include "Kit/UI/Views/View.h"
#include "Main/Composer/PostingWaitWindow.h"
#include "Support/HudTexts.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

namespace {

// The three texts differ, so a wrong string shows which fallback was taken.
SendFailureTexts sendRunTexts() { return {.offline = "没有网络", .serverError = "服务器出错", .unreadablePicture = "读不了"}; }

// One send at a time: a second begin changes nothing, and once a send ends (or a later one
// starts) its token is stale, so its late answers cannot reach the next send.
TEST(SendRunTest, OneSendAtATimeAndEndedTokensStayStale)
{
    kit::test::TemporaryHome home;
    auto view = std::make_shared<kit::View>(kit::Rect {0, 0, 320, 480});
    SendRun run(sendRunTexts());

    auto first = run.begin();
    ASSERT_TRUE(first);
    EXPECT_FALSE(run.begin()) << "a tap during a send does nothing";
    EXPECT_TRUE(run.isCurrent(*first));
    run.showWaitWindow();
    EXPECT_TRUE(run.waitWindow().isShowing());

    run.end("出错了", view.get());
    EXPECT_FALSE(run.isRunning());
    EXPECT_FALSE(run.isCurrent(*first));
    EXPECT_FALSE(run.waitWindow().isShowing());
    EXPECT_EQ(test::hudTexts(*view), (std::vector<std::string> {"出错了"}));

    auto second = run.begin();
    ASSERT_TRUE(second);
    EXPECT_FALSE(run.isCurrent(*first)) << "the first send's token must not name the second";
    EXPECT_TRUE(run.isCurrent(*second));
    run.end("", view.get());
    // The send has already ended here, so this call also covers end() with nothing running.
    run.end("", nullptr); // nothing to say and nowhere to say it
    // The one text counted is still "出错了" from the first end.
    EXPECT_EQ(test::hudTexts(*view).size(), 1u) << "an empty message says nothing";
}

TEST(SendRunTest, FailureTexts)
{
    kit::test::TemporaryHome home;
    SendRun run(sendRunTexts());
    auto refused = [](kit::Json reply) { return ReplyResult(std::move(reply)); };
    // A refusal's message "太快了" gains the prefix "错误：", while a missing or empty message or a null
    // reply falls back to serverError.
    struct Case {
        const char* name;
        PictureUploadBatch::Outcome outcome;
        std::string shown;
    } cases[] = {
        {"transport", {.failure = ReplyResult(NetError {.code = -1009, .localizedDescription = "offline"})}, "没有网络"},
        {"refusal with a message", {.failure = refused({{"rt", 0}, {"message", "太快了"}})}, "错误：太快了"},
        {"refusal without one", {.failure = refused({{"rt", 0}})}, "服务器出错"},
        {"an empty message", {.failure = refused({{"rt", 0}, {"message", ""}})}, "服务器出错"},
        {"null reply", {.failure = refused(nullptr)}, "服务器出错"},
        {"an upload that named no picture", {}, "服务器出错"},
        {"unreadable wins", {.failure = refused({{"rt", 0}, {"message", "太快了"}}), .unreadable = true}, "读不了"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run.failureText(c.outcome), c.shown) << c.name;
        // The overload taking only the reply cannot see the unreadable flag, and an outcome with
        // no failure has nothing to dereference, so both kinds are skipped.
        if (c.outcome.failure && !c.outcome.unreadable) {
            EXPECT_EQ(run.failureText(*c.outcome.failure), c.shown) << c.name;
        }
    }
}

} // namespace
