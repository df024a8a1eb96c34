#include "Kit/Core/Clock.h"
#include "Kit/Core/FileLock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Services/AnalyticsFeedback.h"
#include "Support/KeptFilePlaces.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kit;

namespace {

class FeedbackConversationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::useManual();
        feedback.setAppkey("0123456789abcdef01234567");
    }
    void TearDown() override { Clock::useReal(); }

    // Runs one operation and waits for its completion: the error, or "" for success.
    template<class Operation>
    std::string call(Operation operation)
    {
        bool called = false;
        std::string result;
        operation([&](std::optional<std::string> error) {
            called = true;
            result = error.value_or("");
        });
        EXPECT_FALSE(called); // completions arrive later, on the main loop
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return called; }));
        return result;
    }
    std::string fetch()
    {
        return call([&](auto done) { feedback.fetch(std::move(done)); });
    }
    std::string post(const Json& message)
    {
        return call([&](auto done) { feedback.post(message, std::move(done)); });
    }
    std::vector<std::string> types() const
    {
        std::vector<std::string> out;
        for (const Json& r : feedback.conversation())
            out.push_back(r["type"]);
        return out;
    }

    test::TemporaryHome home;
    AnalyticsFeedback& feedback = AnalyticsFeedback::shared();
};

TEST_F(FeedbackConversationTest, EveryMessageIsAnsweredAndTheConversationIsKept)
{
    ASSERT_EQ(fetch(), "");
    EXPECT_TRUE(feedback.conversation().empty());

    ASSERT_EQ(post({{"content", "能不能加个夜间模式"}}), "");
    EXPECT_TRUE(feedback.conversation().empty()); // seen at the next fetch
    RunLoop::main().advance(2);
    ASSERT_EQ(post({{"content", "   "}}), ""); // spaces are a message too
    ASSERT_EQ(fetch(), "");
    EXPECT_EQ(types(), (std::vector<std::string>{"user_reply", "user_reply", "dev_reply"}));
    const Json& records = feedback.conversation();
    EXPECT_EQ(records[0]["content"], "能不能加个夜间模式");
    EXPECT_EQ(records[0]["created_at"], 1700000000000LL);
    EXPECT_EQ(records[1]["created_at"], 1700000002000LL);
    EXPECT_GT(records[2]["created_at"], records[1]["created_at"]);
    EXPECT_FALSE(records[2]["content"].get<std::string>().empty());
    for (const Json& r : records) {
        for (const char* key : {"created_at", "reply_id", "is_failed", "pic_id", "avatar", "type"})
            EXPECT_TRUE(r.contains(key)) << key;
    }
    // Fetching again adds nothing; a new message gets its own answer.
    ASSERT_EQ(fetch(), "");
    EXPECT_EQ(feedback.conversation().size(), 3u);
    ASSERT_EQ(post({{"content", "一打开就闪退"}}), "");
    ASSERT_EQ(fetch(), "");
    EXPECT_EQ(types(), (std::vector<std::string>{"user_reply", "user_reply", "dev_reply", "user_reply", "dev_reply"}));
    EXPECT_NE(feedback.conversation()[4]["content"], feedback.conversation()[2]["content"]);

    // The conversation belongs to this feedback user and outlives the process's memory of it.
    feedback.resetForTesting();
    feedback.setAppkey("0123456789abcdef01234567");
    ASSERT_EQ(fetch(), "");
    EXPECT_EQ(feedback.conversation().size(), 5u);
}

TEST_F(FeedbackConversationTest, FailuresSayWhyAndLeaveTheConversationAsItWas)
{
    ASSERT_EQ(post({{"content", "hello"}}), "");
    ASSERT_EQ(fetch(), "");
    Json before = feedback.conversation();
    for (const Json& bad : {Json{{"content", ""}}, Json{{"content", 5}}, Json::object(), Json::array(), Json("text")})
        EXPECT_NE(post(bad), "") << bad.dump();

    feedback.setReachableForTesting(false);
    EXPECT_NE(fetch(), "");
    EXPECT_NE(post({{"content", "lost"}}), "");
    EXPECT_NE(call([&](auto done) { feedback.updateUserInfo(Json{{"contact", {{"qq", "12345"}}}}, std::move(done)); }), "");
    feedback.setReachableForTesting(true);
    EXPECT_EQ(feedback.conversation(), before);
    ASSERT_EQ(fetch(), "");
    EXPECT_EQ(feedback.conversation(), before);

    feedback.resetForTesting(); // no app key: the service does not know the app
    EXPECT_NE(fetch(), "");
}

// The stored conversation is a kept file like the settings: a folder or a link in its lock's
// place is set aside and said, and the message is kept.
TEST_F(FeedbackConversationTest, AFolderOrLinkInTheLocksPlaceIsSetAsideAndTheMessageKept)
{
    const auto file = Paths::library() / "Feedback" / (feedback.userId() + ".json");
    const auto lock = FileLock::lockPathFor(file);
    int sent = 0;
    for (test::NotAFile kind : test::kNotAFiles) {
        SCOPED_TRACE(test::describe(kind));
        // The lock, and what the case before set aside.
        std::filesystem::create_directories(lock.parent_path());
        std::vector<std::filesystem::path> earlier;
        for (const auto& entry : std::filesystem::directory_iterator(lock.parent_path()))
            if (entry.path().filename().string().starts_with(lock.filename().string()))
                earlier.push_back(entry.path());
        for (const auto& path : earlier)
            std::filesystem::remove_all(path);
        test::putInPlace(kind, lock);
        ::testing::internal::CaptureStderr();
        const std::string error = post({{"content", "第" + std::to_string(++sent) + "条"}});
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, "");
        test::expectSetAside(kind, lock, said);
        ASSERT_EQ(fetch(), "");
        ASSERT_EQ(feedback.conversation().size(), 2u * sent);
        EXPECT_EQ(feedback.conversation()[2 * sent - 2]["content"], "第" + std::to_string(sent) + "条");
    }
}

// Calls made together, before any has answered (the file is read and written off the main
// thread): a message sent while a fetch reads is kept, a refused one answers in its turn, and the
// answers come back in the order of the calls.
TEST_F(FeedbackConversationTest, CallsMadeTogetherKeepEveryMessageInOrder)
{
    std::vector<std::string> answered;
    auto note = [&](std::string what) {
        return [&answered, what](std::optional<std::string> error) { answered.push_back(what + (error ? " failed" : "")); };
    };
    feedback.fetch(note("fetch"));
    feedback.post({{"content", "一"}}, note("post 1"));
    feedback.post({{"content", 5}}, note("refused"));
    feedback.fetch(note("fetch 2"));
    feedback.post({{"content", "二"}}, note("post 2"));
    feedback.fetch(note("fetch 3"));
    EXPECT_TRUE(answered.empty());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return answered.size() == 6; }));
    EXPECT_EQ(answered, (std::vector<std::string>{"fetch", "post 1", "refused failed", "fetch 2", "post 2", "fetch 3"}));
    EXPECT_EQ(types(), (std::vector<std::string>{"user_reply", "dev_reply", "user_reply", "dev_reply"}));
    EXPECT_EQ(feedback.conversation()[0]["content"], "一");
    EXPECT_EQ(feedback.conversation()[2]["content"], "二");
}

TEST_F(FeedbackConversationTest, PicturesAndContactDetails)
{
    std::string gif = "GIF89a" + std::string(20, '\0');
    ASSERT_EQ(call([&](auto done) { feedback.postPicture(gif, std::move(done)); }), "");
    EXPECT_NE(call([&](auto done) { feedback.postPicture("not a picture", std::move(done)); }), "");
    ASSERT_EQ(fetch(), "");
    ASSERT_EQ(feedback.conversation().size(), 2u);
    const Json& picture = feedback.conversation()[0];
    EXPECT_FALSE(picture.contains("content"));
    EXPECT_EQ(feedback.pictureById(picture["pic_id"]), gif);
    for (const char* id : {"", "../Feedback", "00000000-0000-0000-0000-000000000000"})
        EXPECT_FALSE(feedback.pictureById(id)) << id;

    Json contact = {{"contact", {{"email", "a@b.c"}, {"phone", "13800000000"}, {"qq", "12345"}, {"plain", "微信 abc"}}}};
    ASSERT_EQ(call([&](auto done) { feedback.updateUserInfo(contact, std::move(done)); }), "");
    EXPECT_EQ(feedback.userInfo(), contact);
    EXPECT_NE(call([&](auto done) { feedback.updateUserInfo(Json::array(), std::move(done)); }), "");
    EXPECT_EQ(feedback.userInfo(), contact);
}

} // namespace
