/*
 * Drives the feedback page and its contact form with simulated taps and typing, and checks both
 * what they show and what reaches the service behind them. Some tests run against the shared
 * analytics service, which is given its key before a page opens. Others install a client that only
 * stores its completions, so a test decides when a request is answered and can look at the page
 * while it waits. That client has to be the shared one before the page opens, because opening
 * already fetches. The contact form tests build on the same helpers and reach the form through the
 * header row of the message table.
 */
#include "Main/About/AboutFixture.h"

#include "Kit/Core/UserDefaults.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Services/AnalyticsFeedback.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Text/TextField.h"
#include "Main/About/ContactMethodViewController.h"
#include "Main/About/FeedBackTableView.h"
#include "Main/About/FeedBackViewController.h"
#include "Main/About/FeedbackRecords.h"
#include "Main/Screens/DataList.h"
#include "Main/Support/Common.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>

using namespace mirel;
using namespace mirel::test;

namespace {

// A feedback service whose answers the test gives by hand.
class HeldFeedbackClient : public FeedbackClient {
public:
    // Kept in call order. A test moves an entry out and calls it with nullopt for success or a
    // string for an error; the emptied entry stays in the vector, so size() still counts every
    // request made.
    std::vector<Completion> fetches, posts, updates;
    // These run parallel to posts and updates: posted[i] is the message whose completion is
    // posts[i], and infos[i] belongs to updates[i].
    std::vector<kit::Json> posted, infos;
    kit::Json records = kit::Json::array();

    void fetch(Completion done) override { fetches.push_back(std::move(done)); }
    kit::Json conversation() override { return records; }
    void post(const kit::Json& message, Completion done) override
    {
        posted.push_back(message);
        posts.push_back(std::move(done));
    }
    // Pictures by id (encoded bytes); how often and where they were read.
    std::map<std::string, std::string> pictures;
    // Atomic because picture() may run on a worker while the test reads the count on the main
    // thread.
    std::atomic<int> pictureReads {0};
    // Goes from false to true and is not set back, so one read on the main thread at any moment is
    // enough to fail the check at the end.
    std::atomic<bool> readOnTheMainThread {false};
    // Taken when the client is constructed, so the client has to be made on the test's main thread
    // for the comparison in picture() to mean anything.
    const std::thread::id mainThread = std::this_thread::get_id();

    kit::ImagePtr picture(const std::string& picId, int maxPixelSize) override
    {
        // Counted before the lookup, so a read of a damaged or unknown picture counts as well as a
        // good one.
        ++pictureReads;
        if (std::this_thread::get_id() == mainThread)
            readOnTheMainThread = true;
        // No lock guards the map. Fill it before the page opens and leave it alone afterwards;
        // find() does not insert, so reads from several workers do not disturb each other.
        auto it = pictures.find(picId);
        return it == pictures.end() ? nullptr : decodePicture(it->second, maxPixelSize);
    }
    void updateUserInfo(const kit::Json& info, Completion done) override
    {
        infos.push_back(info);
        updates.push_back(std::move(done));
    }
};

// Flattens the list to one string per row so a test can compare rows at a glance: a user's "好"
// gives "user_reply:好", a message without text gives "<picture>" after its type, and an item that
// is no FeedBackModel gives "?".
std::vector<std::string> contents(FeedBackTableView& list)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.dataList()->size(); ++i) {
        auto model = dataListItem<FeedBackModel>(*list.dataList(), i);
        out.push_back(model ? model->type + ":" + (model->content.empty() ? "<picture>" : model->content) : "?");
    }
    return out;
}

} // namespace

class FeedbackTest : public AboutFixture {
protected:
    // The base fixture goes first, then the key, then the navigation stack whose nav
    // openFeedback() pushes onto.
    void SetUp() override
    {
        AboutFixture::SetUp();
        kit::AnalyticsFeedback::shared().setAppkey("test-app-key");
        makeStack(std::make_shared<BaseViewController>());
    }

    // Makes a new page on each call, so whatever an earlier page held does not carry over. The
    // push is animated, hence the second on the clock and the settling before the page is handed
    // back.
    std::shared_ptr<FeedBackViewController> openFeedback()
    {
        auto page = std::make_shared<FeedBackViewController>();
        nav->pushViewController(page, true);
        advance(1);
        settle();
        return page;
    }

    // ASSERT in a helper leaves only the helper: the failure is recorded but the calling test goes
    // on. It also needs a void return type, which is why the helpers that return a page or form do
    // not use it.
    void type(FeedBackViewController& page, const std::string& text)
    {
        ASSERT_TRUE(kit::driver::tap(*page.commentTextView()));
        ASSERT_TRUE(kit::driver::type(text));
    }

    // Settling gives the analytics service the chance to answer. With the held client the post
    // stays open until the test calls its completion.
    void send(FeedBackViewController& page)
    {
        ASSERT_TRUE(kit::driver::tap(*page.sendButton()));
        settle();
    }
};

// The road a user takes with the analytics stand-in: a message sent is answered, both show as
// bubbles, and the conversation is there again after a restart.
TEST_F(FeedbackTest, AMessageIsSentAnsweredAndThereAgainAfterARestart)
{
    auto page = openFeedback();
    EXPECT_EQ(page->title(), "意见反馈");
    EXPECT_TRUE(page->feedTableView()->dataList()->empty());
    EXPECT_TRUE(page->feedTableView()->headerViewForSection(0)) << "the contact row heads even an empty conversation";

    type(*page, "贴图太慢了");
    EXPECT_TRUE(page->textHintLabel()->isHidden());
    send(*page);
    auto shown = contents(*page->feedTableView());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "user_reply:贴图太慢了");
    // Only the prefix is checked, since the wording of the answer is the service's own.
    EXPECT_TRUE(shown[1].starts_with("dev_reply:")) << shown[1];
    EXPECT_EQ(page->commentTextView()->text(), "");
    EXPECT_FALSE(page->textHintLabel()->isHidden());
    EXPECT_FALSE(page->commentTextView()->isFirstResponder());
    EXPECT_TRUE(page->sendButton()->isEnabled());

    // The bubbles: the user's on the right edge, the answer beside the icon.
    settle();
    // The cast makes name lookup start in kit::TableView; a member of the same name in
    // FeedBackTableView would otherwise hide the base's.
    auto mine = std::dynamic_pointer_cast<FeedBackTableViewCell>(static_cast<kit::TableView&>(*page->feedTableView()).cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0)));
    auto theirs = std::dynamic_pointer_cast<FeedBackTableViewCell>(static_cast<kit::TableView&>(*page->feedTableView()).cellForRowAtIndexPath(kit::IndexPath::forRow(1, 0)));
    ASSERT_TRUE(mine && theirs);
    EXPECT_DOUBLE_EQ(mine->commentBackView()->right(), screenWidth() - 20);
    EXPECT_TRUE(mine->avatarImageView()->isHidden());
    // The 30 is the bubble's room around its label, the same 30 that wrapWidth() takes off the
    // width limit for long messages.
    EXPECT_DOUBLE_EQ(mine->commentBackView()->width(), mine->commentLabel()->width() + 30) << "a short message's bubble";
    EXPECT_DOUBLE_EQ(theirs->commentBackView()->left(), 70);
    EXPECT_FALSE(theirs->avatarImageView()->isHidden());

    // A restart: the service keeps nothing in memory, the file has it all.
    back();
    kit::AnalyticsFeedback::shared().resetForTesting();
    kit::AnalyticsFeedback::shared().setAppkey("test-app-key");
    auto again = openFeedback();
    EXPECT_EQ(contents(*again->feedTableView()).size(), 2u);
    EXPECT_EQ(contents(*again->feedTableView())[0], "user_reply:贴图太慢了");
}

// "发送" sends once: it is disabled and the text cannot change until the post answers; a failed
// post says so and keeps the text.
TEST_F(FeedbackTest, ADoubleTapSendsOnceAndAFailureKeepsTheText)
{
    auto client = std::make_shared<HeldFeedbackClient>();
    FeedbackClient::setShared(client);
    auto page = openFeedback();
    ASSERT_EQ(client->fetches.size(), 1u);
    // Ends the opening fetch without an error, so the post is the only request still to be
    // answered in what follows.
    std::move(client->fetches[0])(std::nullopt);

    send(*page);
    EXPECT_TRUE(client->posts.empty()) << "nothing to send";
    EXPECT_EQ(hudTexts(*page->inputTextBackImageView()), std::vector<std::string> {"输入为空"});
    advance(1.5); // the toast goes

    type(*page, "第一条");
    send(*page);
    // The tap itself must still succeed for the helper's assertion. That it sent nothing shows
    // only in the number of posts.
    send(*page);
    ASSERT_EQ(client->posts.size(), 1u);
    EXPECT_EQ(client->posted[0], (kit::Json {{"content", "第一条"}}));
    EXPECT_FALSE(page->sendButton()->isEnabled());
    // The result is left unchecked on purpose, as this typing should have no effect; the text
    // compared next decides.
    kit::driver::type("又打了字");
    EXPECT_EQ(page->commentTextView()->text(), "第一条") << "editing waits for the post";

    // A string is the error answer. The completion runs right here, so the button and the text can
    // be checked without settling first.
    std::move(client->posts[0])(std::string("网络错误"));
    EXPECT_TRUE(page->sendButton()->isEnabled());
    EXPECT_EQ(page->commentTextView()->text(), "第一条");
    auto huds = hudTexts(*page->view());
    // Searched for rather than compared whole, so another message on the view does not fail the
    // test.
    EXPECT_NE(std::find(huds.begin(), huds.end(), FeedBackViewController::sendFailedText), huds.end());
    EXPECT_EQ(client->fetches.size(), 1u) << "no fetch after a failed post";
    advance(1.5); // the toast goes

    // Nothing is typed again: the text kept after the failure is what goes out in the second post.
    send(*page);
    ASSERT_EQ(client->posts.size(), 2u) << "sent again once answered";
}

// A message's picture is read and decoded once, on a worker, at the size its bubble shows it,
// whatever the rows do after: layouts and reloads neither read nor decode it again, and a damaged
// picture is not tried again either.
TEST_F(FeedbackTest, APictureIsDecodedOnceOnAWorkerAtTheCellsSize)
{
    auto client = std::make_shared<HeldFeedbackClient>();
    // Twice as wide as high, so the later size check can tell a picture scaled in its own shape
    // from one squeezed into a square.
    kit::Bitmap wide = kit::Bitmap::make(1200, 600);
    std::fill(wide.pixels.begin(), wide.pixels.end(), std::uint8_t {0xC8});
    auto png = kit::PngCodec::encode(wide);
    ASSERT_TRUE(png) << png.error();
    client->pictures = {{"wide", *png}, {"damaged", "not a picture"}};
    // Row 0 has a good picture, row 1 only text and row 2 a damaged picture, so exactly two reads
    // are expected for three rows.
    client->records = kit::Json::parse(R"([
        {"pic_id": "wide", "created_at": 1700000000000, "type": "user_reply"},
        {"content": "看这张", "created_at": 1700000000001, "type": "user_reply"},
        {"pic_id": "damaged", "created_at": 1700000000002, "type": "dev_reply"}
    ])");
    FeedbackClient::setShared(client);
    auto page = openFeedback();
    ASSERT_EQ(client->fetches.size(), 1u);
    std::move(client->fetches[0])(std::nullopt);
    settle();
    advance(0.1); // the reads start two frames after the rows are laid out
    auto& table = static_cast<kit::TableView&>(*page->feedTableView());
    // Looks the cell up afresh each time, because reloadData() may put another cell in the row; a
    // cell kept from before could be stale.
    auto cellAt = [&](std::size_t row) { return std::dynamic_pointer_cast<FeedBackTableViewCell>(table.cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0))); };
    // The read count alone is not enough: it rises before decoding starts, and the image reaches
    // the cell later still. So the wait also asks for the image in row 0.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return page->feedTableView()->pictureLoadCount() == 2 && client->pictureReads == 2 && cellAt(0) && cellAt(0)->postView()->image(); }));
    // Workers first, then the main loop, so that whatever the workers handed back has run too.
    // Without this the check that row 2 is empty could pass merely by looking too early.
    kit::waitForGlobalQueueIdle();
    kit::RunLoop::main().runPending();

    auto shown = cellAt(0)->postView()->image();
    // The longer side fills the bubble and the other follows. If side came to 200 pixels, the 1200
    // by 600 picture would be kept at 200 by 100; an odd 201 would expect 100, as side / 2 rounds
    // down.
    const int side = static_cast<int>(std::ceil(FeedBackTableView::pictureSide * screenScale()));
    EXPECT_EQ(shown->bitmap().width, side) << "kept at the bubble's size, not the photo's";
    EXPECT_EQ(shown->bitmap().height, side / 2) << "in its own shape";
    EXPECT_FALSE(client->readOnTheMainThread);
    ASSERT_TRUE(cellAt(2));
    EXPECT_FALSE(cellAt(2)->postView()->image()) << "a damaged picture shows nothing";

    for (int i = 0; i < 3; ++i) {
        for (std::size_t row : {0u, 2u}) {
            // layoutIfNeeded() does nothing on a view that is not marked, so each round marks the
            // cell first to force a real layout.
            cellAt(row)->setNeedsLayout();
            cellAt(row)->layoutIfNeeded();
        }
        table.reloadData();
        settle();
    }
    // A repeated read would happen on a worker and could come late, so the pool has to be idle
    // before the count is compared.
    kit::waitForGlobalQueueIdle();
    kit::RunLoop::main().runPending();
    EXPECT_EQ(client->pictureReads, 2) << "read again by a layout or a reload";
    EXPECT_EQ(cellAt(0)->postView()->image(), shown) << "the kept picture, given again";
    EXPECT_FALSE(cellAt(2)->postView()->image());
}

// Records come from outside: a key of the wrong kind leaves its record out; null is absent.
TEST_F(FeedbackTest, RecordsOfTheWrongShapeAreLeftOut)
{
    // Of the nine entries the first, third and sixth stay. A time written as digits is converted
    // to a number, while "昨天" drops its record; the sixth has null content and no time at all and
    // is still kept for its picture.
    auto records = kit::Json::parse(R"([
        {"content": "好", "created_at": 1700000000000, "type": "user_reply"},
        {"content": 5, "created_at": 1, "type": "user_reply"},
        {"content": "时间是文字", "created_at": "1700000000001", "type": "dev_reply"},
        {"content": "坏时间", "created_at": "昨天", "type": "dev_reply"},
        {"content": "坏类型", "type": ["dev_reply"]},
        {"content": null, "pic_id": "p1", "type": "user_reply"},
        {"pic_id": 7, "type": "user_reply"},
        "not a record",
        null
    ])");
    auto models = feedbackModelsFromRecords(records);
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0]->created_at, 1700000000000);
    EXPECT_EQ(models[1]->created_at, 1700000000001);
    EXPECT_EQ(models[1]->content, "时间是文字");
    EXPECT_EQ(models[2]->content, "");
    EXPECT_EQ(models[2]->pic_id, "p1");
    EXPECT_EQ(FeedBackTableView::rowHeight(*models[2]), 165) << "a picture-only message";
    // An object in place of the array gives no models rather than an error.
    EXPECT_TRUE(feedbackModelsFromRecords(kit::Json::object()).empty());

    // A long message wraps at the limit less 30.
    FeedBackModel longOne;
    // Long enough to reach the limit whatever the font. On a screen 320 wide the limit is 320 - 20
    // - 55 = 245 and the text wraps at 215.
    longOne.content = std::string(200, 'x');
    longOne.type = "user_reply";
    EXPECT_DOUBLE_EQ(FeedBackTableView::wrapWidth(longOne), FeedBackTableView::widthLimit(longOne) - 30);
    EXPECT_DOUBLE_EQ(FeedBackTableView::widthLimit(longOne), screenWidth() - 20 - 55);
}

class ContactFormTest : public FeedbackTest {
protected:
    // Opens the form the way a user does, by tapping the table's header row. It returns null when
    // there is no header, so callers assert the result before using it.
    std::shared_ptr<ContactMethodViewController> openForm(const std::shared_ptr<FeedBackViewController>& page)
    {
        auto header = page->feedTableView()->headerViewForSection(0);
        EXPECT_TRUE(header);
        if (!header)
            return nullptr;
        kit::driver::tap(*header);
        advance(1);
        settle();
        return top<ContactMethodViewController>();
    }
};

// The details go to the service, all four keys always; the form shows them again next time.
TEST_F(ContactFormTest, TheDetailsAreStoredAndShownAgain)
{
    auto feedback = openFeedback();
    auto form = openForm(feedback);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->title(), "联系方式");
    EXPECT_EQ(form->qqTextFiled()->text(), "");

    form->finishClick();
    EXPECT_EQ(hudTexts(*form->view()), std::vector<std::string> {ContactMethodViewController::emptyText});
    advance(1.5); // the toast goes

    ASSERT_TRUE(kit::driver::tap(*form->qqTextFiled()));
    ASSERT_TRUE(kit::driver::type("123456"));
    form->finishClick();
    advance(1);
    settle();
    EXPECT_EQ(nav->topViewController(), feedback) << "the form closes once the service took it";
    // The whole object is compared, so a key left out fails just as a wrong value does; the
    // untouched fields must be there as empty strings.
    EXPECT_EQ(kit::AnalyticsFeedback::shared().userInfo(),
        (kit::Json {{"contact", {{"email", ""}, {"phone", ""}, {"qq", "123456"}, {"plain", ""}}}}));

    form = openForm(feedback);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->qqTextFiled()->text(), "123456");
}

// "完成" sends once until the service answers; an error is shown and the inputs stay.
TEST_F(ContactFormTest, AnUpdateUnderWaySendsNothingMoreAndAFailureStays)
{
    auto client = std::make_shared<HeldFeedbackClient>();
    FeedbackClient::setShared(client);
    // The opening fetch is left unanswered in this test; the contact row can be tapped all the
    // same.
    auto feedback = openFeedback();
    auto form = openForm(feedback);
    ASSERT_TRUE(form);
    form->emailTextFiled()->setText("a@example.com");
    ASSERT_TRUE(kit::driver::tap(*form->finishButton()));
    ASSERT_TRUE(kit::driver::tap(*form->finishButton()));
    ASSERT_EQ(client->updates.size(), 1u);
    EXPECT_EQ(client->infos[0], (kit::Json {{"contact", {{"email", "a@example.com"}, {"phone", ""}, {"qq", ""}, {"plain", ""}}}}));
    std::move(client->updates[0])(std::string("服务不可用"));
    EXPECT_TRUE(form->finishButton()->isEnabled());
    EXPECT_EQ(nav->topViewController(), form);
    // The service's error follows the form's own text directly, with nothing between them.
    EXPECT_EQ(hudTexts(*form->view()), std::vector<std::string> {"更新用户信息失败服务不可用"});
    EXPECT_EQ(form->emailTextFiled()->text(), "a@example.com");
}

// The other-text box lifts the form over the keyboard; a field taking the keyboard puts it back.
TEST_F(ContactFormTest, OnlyTheOtherBoxLiftsTheForm)
{
    auto form = openForm(openFeedback());
    ASSERT_TRUE(form);
    // Taken before any keyboard shows; the later checks compare with this resting place.
    const double rest = form->view()->bottom();
    ASSERT_TRUE(kit::driver::tap(*form->plainTextView()));
    advance(1);
    EXPECT_LT(form->view()->bottom(), rest);
    // The form's bottom edge sits exactly on the keyboard's top: a screen 568 high with a keyboard
    // of 216 would put it at 352.
    EXPECT_DOUBLE_EQ(form->view()->bottom(), screenHeight() - kit::Keyboard::shared().height());
    // The field sits under the bar now; the focus moves to it all the same (the next field).
    ASSERT_TRUE(form->emailTextFiled()->becomeFirstResponder());
    advance(1);
    EXPECT_DOUBLE_EQ(form->view()->bottom(), rest);
    // Puts the keyboard away so the second half starts from rest and lifts the form anew.
    form->emailTextFiled()->resignFirstResponder();
    advance(1);

    ASSERT_TRUE(kit::driver::tap(*form->plainTextView()));
    ASSERT_TRUE(kit::driver::type("微信 abc"));
    EXPECT_TRUE(form->textHintLabel()->isHidden());
    // Return ends the editing here, which also lets the form down again, as the last check shows.
    ASSERT_TRUE(kit::driver::pressReturn());
    EXPECT_EQ(form->plainTextView()->text(), "微信 abc") << "return adds no line";
    EXPECT_FALSE(form->plainTextView()->isFirstResponder());
    advance(1);
    EXPECT_DOUBLE_EQ(form->view()->bottom(), rest);
}
