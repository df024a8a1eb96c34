/*
 * Runs PictureUploadBatch with no network behind it. HeldUploads gives the batch starters that
 * only park their reply blocks, and a test then answers those blocks by index and checks the
 * Outcome handed to the end callback. Answers arrive synchronously inside the test's own call, so
 * the main run loop is pumped only for the empty batch, which has no upload to answer.
 */
#include "Kit/Core/RunLoop.h"
#include "Main/Network/PictureUploadBatch.h"
#include "Main/Network/ReplyReader.h"

#include <gtest/gtest.h>

using namespace mirel;

namespace {

// Uploads that answer only when the test says, in any order it likes.
struct HeldUploads {
    // Filled in the order the batch starts its uploads, so index i means the i-th picture only
    // while the batch starts them in the order given.
    std::vector<PostbbsModel::Block> pending;

    // The starters capture this, so the HeldUploads has to outlive any batch that may still call
    // them.
    std::vector<PictureUploadBatch::StartUpload> make(std::size_t count)
    {
        std::vector<PictureUploadBatch::StartUpload> out;
        for (std::size_t i = 0; i < count; ++i)
            out.push_back([this](PostbbsModel::Block block) { pending.push_back(std::move(block)); });
        return out;
    }
    void answer(std::size_t i, kit::Json reply)
    {
        // Read before reply is moved away below; a reply without "rt" falls back to 0 and counts
        // as a refusal.
        const bool ok = reply.value("rt", 0) == 1;
        pending.at(i)(ok, ReplyResult(std::move(reply)));
    }
};

kit::Json stored(const std::string& path) { return {{"rt", 1}, {"file_path", path}, {"full_url", "http://p/" + path}}; }

TEST(PictureUploadBatchTest, AddressesComeInTheOrderGivenWhateverOrderTheUploadsAnswerIn)
{
    HeldUploads uploads;
    std::optional<PictureUploadBatch::Outcome> outcome;
    int progress = 0;
    auto batch = PictureUploadBatch::start(uploads.make(3), "file_path", [&](PictureUploadBatch::Outcome o) { outcome = std::move(o); },
        [&] { ++progress; });
    ASSERT_EQ(uploads.pending.size(), 3u);
    uploads.answer(2, stored("up/3.png"));
    uploads.answer(0, stored("up/1.png"));
    EXPECT_FALSE(outcome);
    uploads.answer(1, stored("up/2.png"));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->ok);
    EXPECT_EQ(PictureUploadBatch::joined(outcome->addresses), "up/1.png,up/2.png,up/3.png");
    EXPECT_EQ(progress, 2); // every answer but the last
}

TEST(PictureUploadBatchTest, TheFirstFailureEndsTheBatchOnceAndLaterAnswersChangeNothing)
{
    struct Case {
        const char* name;
        kit::Json reply;
        // True only for the "rt" 0 reply: an "rt" 1 reply without a usable address also fails the
        // batch, but leaves Outcome::failure empty.
        bool hasFailure;
    };
    const Case cases[] = {
        {"refused", {{"rt", 0}, {"message", "太大"}}, true},
        {"a success naming no stored picture", {{"rt", 1}, {"full_url", "http://p/x.png"}}, false},
        {"an empty path", {{"rt", 1}, {"file_path", ""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldUploads uploads;
        int ends = 0;
        std::optional<PictureUploadBatch::Outcome> outcome;
        auto batch = PictureUploadBatch::start(uploads.make(3), "file_path", [&](PictureUploadBatch::Outcome o) {
            ++ends;
            outcome = std::move(o);
        });
        uploads.answer(0, stored("up/1.png"));
        uploads.answer(1, c.reply);
        // This upload was already out when the second one failed, so its block still gets called
        // and must not end the batch again.
        uploads.answer(2, stored("up/3.png"));
        EXPECT_EQ(ends, 1);
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->ok);
        EXPECT_EQ(outcome->failure.has_value(), c.hasFailure);
        EXPECT_TRUE(batch->hasEnded());
    }
}

TEST(PictureUploadBatchTest, ADroppedBatchNeverEndsAndNoBatchOfNothingWaitsForever)
{
    HeldUploads uploads;
    int ends = 0;
    auto batch = PictureUploadBatch::start(uploads.make(2), "full_url", [&](PictureUploadBatch::Outcome) { ++ends; });
    // The parked blocks outlive the batch and are called below, so they must neither keep it alive
    // nor reach into it.
    batch.reset(); // its owner went
    uploads.answer(0, stored("up/1.png"));
    uploads.answer(1, stored("up/2.png"));
    EXPECT_EQ(ends, 0);

    std::optional<PictureUploadBatch::Outcome> outcome;
    auto empty = PictureUploadBatch::start({}, "file_path", [&](PictureUploadBatch::Outcome o) { outcome = std::move(o); });
    EXPECT_FALSE(outcome); // later, like any answer
    kit::RunLoop::main().runPending();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->ok);
    EXPECT_TRUE(outcome->addresses.empty());
}

} // namespace
