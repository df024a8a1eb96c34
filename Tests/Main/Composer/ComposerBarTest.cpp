#include "ComposerFixture.h"

#include "Kit/Device/PhotoAlbum.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Keyboard/FaceSegment.h"
#include "Main/Store/PictureKey.h"
#include "Support/PhotoLibraryFixture.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

using namespace mirel;

namespace {

// Holds every worker of the pool until released, so a test can look at what the main thread
// shows while work it handed off waits.
class WorkerHold {
public:
    WorkerHold()
    {
        for (int i = 0; i < 4; ++i)
            kit::dispatchGlobalAsync(kit::QueuePriority::High, [state = m_state] {
                std::unique_lock lock(state->mutex);
                ++state->holding;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->released; });
            });
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_state->holding >= 2; });
    }
    ~WorkerHold() { release(); }
    void release()
    {
        std::scoped_lock lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int holding = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

class ComposerBarTest : public test::ComposerFixture {
protected:
    void followTheme(std::int64_t themeId)
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        board.ensureUser(userId).followedThemes.insert(themeId);
    }

    void type(ReplyComposer& composer, const std::string& text)
    {
        composer.commentTextView()->setText(text);
        composer.textViewDidChange(*composer.commentTextView());
    }

    // The check marks of every tile showing `key`, across the three lists.
    std::vector<bool> marksOf(ReplyComposer& composer, const std::string& key)
    {
        std::vector<bool> out;
        auto& table = *composer.keyBoardFaceView();
        for (auto* pages : {&table.dataListNearBy, &table.dataListFavorite, &table.dataListMade})
            for (auto& page : *pages)
                for (auto& tile : page)
                    if (tile->imgUrl == key)
                        out.push_back(!tile->selectViewHide);
        return out;
    }

    std::size_t markedTiles(ReplyComposer& composer)
    {
        std::size_t n = 0;
        auto& table = *composer.keyBoardFaceView();
        for (auto* pages : {&table.dataListNearBy, &table.dataListFavorite, &table.dataListMade})
            for (auto& page : *pages)
                for (auto& tile : page)
                    n += !tile->selectViewHide;
        return n;
    }

    double restTop(ReplyComposer& composer) { return screenHeight() - topBarsHeight - composer.seekKeyBoard()->height(); }
};

TEST_F(ComposerBarTest, EachFormShowsItsOwnBar)
{
    const double W = screenWidth(), S = screenHeight();
    auto& request = open(ReplyComposer::pictureRequestConfiguration(), *discussion);
    EXPECT_EQ(request.seekKeyBoard()->frame(), (kit::Rect {0, S - 117, W, 53}));
    EXPECT_FALSE(request.leftImgView()->isHidden());
    EXPECT_TRUE(request.wordkeyBoardView()->isHidden());
    EXPECT_TRUE(request.sendButton()->isHidden());
    EXPECT_EQ(request.sendFaceLabel()->text(), "发图片");
    EXPECT_EQ(host->replyList->bottom(), request.seekKeyBoard()->top());

    auto& talk = open(ReplyComposer::discussionConfiguration(), *discussion);
    EXPECT_TRUE(talk.leftImgView()->isHidden());
    EXPECT_FALSE(talk.wordkeyBoardView()->isHidden());
    EXPECT_FALSE(talk.sendButton()->isHidden());
    EXPECT_EQ(talk.sendButton()->frame(), (kit::Rect {W - 63, 18, 63, 17}));
    EXPECT_FALSE(talk.textHintLabel()->isHidden());
    EXPECT_EQ(talk.textHintLabel()->text(), "和楼主说点什么吧！");
    EXPECT_EQ(ReplyComposer::panelHeight(), (15 + (W - 75) / 4) * 2 + 60);
    EXPECT_EQ(talk.bottomFaceContentView()->top(), talk.seekKeyBoard()->bottom());
}

// The duel thread's bar: the picture field and the text box side by side on a bar that pages
// sideways, each peeking in at the other's edge; the panel and the keyboard each give it the
// layout of its own.
TEST_F(ComposerBarTest, TheThreadBarTurnsBetweenItsPicturePageAndItsTextPage)
{
    const double W = screenWidth(), S = screenHeight();
    auto& c = open(ReplyComposer::threadConfiguration(), *duel);
    ASSERT_TRUE(c.bottomInputBgScrollView());
    auto& paging = *c.bottomInputBgScrollView();
    auto offset = [&] { return paging.contentOffset().x; };
    // The bar turns its pages on the clock.
    auto settleBar = [&] {
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return !paging.isScrollAnimating() && !paging.isDecelerating() && !paging.isDragging(); }, 5));
    };
    EXPECT_EQ(c.seekKeyBoard()->frame(), (kit::Rect {0, S - 117, W, 53}));
    EXPECT_EQ(paging.frame(), (kit::Rect {0, 0, W, 53}));
    EXPECT_EQ(paging.tag(), ReplyComposer::barPagingTag);
    EXPECT_EQ(paging.contentSize().width, 2 * W - 59);
    EXPECT_EQ(c.leftImgView()->superview(), &paging);
    EXPECT_EQ(c.rightImgView()->superview(), &paging);
    EXPECT_EQ(c.leftImgView()->frame(), (kit::Rect {15, 7.5, W - 59, 38}));
    EXPECT_EQ(c.rightImgView()->frame(), (kit::Rect {W - 32, 7.5, W - 42, 38}));
    EXPECT_EQ(c.commentTextView()->left(), 38);
    EXPECT_EQ(c.commentTextView()->width(), W - 42 - 55);
    EXPECT_EQ(c.leftButton()->frame(), (kit::Rect {W - 59 - 17, 0, 17, 38}));
    EXPECT_FALSE(c.leftImgView()->isHidden());
    EXPECT_TRUE(c.wordkeyBoardView()->isHidden());
    EXPECT_TRUE(c.sendButton()->isHidden());
    EXPECT_EQ(c.sendFaceLabel()->text(), "发表情");
    EXPECT_EQ(offset(), 0);

    // The peeks turn the pages; the field's peek does not open the panel. A swipe turns them too,
    // onto the text page, which is narrower than the bar.
    ASSERT_TRUE(kit::driver::tap(*c.rightButton()));
    settleBar();
    EXPECT_EQ(offset(), W - 59);
    ASSERT_TRUE(kit::driver::tap(*c.leftButton()));
    settleBar();
    EXPECT_EQ(offset(), 0);
    EXPECT_FALSE(c.isPanelOpen());
    kit::driver::swipe(paging, kit::driver::SwipeDirection::Left);
    settleBar();
    EXPECT_EQ(offset(), W - 59);
    kit::driver::swipe(paging, kit::driver::SwipeDirection::Right);
    settleBar();
    EXPECT_EQ(offset(), 0);

    // The field opens the panel: the send button shows, the field narrows, the box's peek goes
    // behind the send button and the bar stops paging; closing puts everything back.
    kit::driver::tapAt(kit::driver::screenCenter(*c.sendFaceLabel()));
    settleBar();
    ASSERT_TRUE(c.isPanelOpen());
    EXPECT_FALSE(c.sendButton()->isHidden());
    EXPECT_EQ(c.sendButton()->left(), W - 63);
    EXPECT_EQ(c.leftImgView()->width(), W - 78);
    EXPECT_EQ(c.rightImgView()->left(), W);
    EXPECT_EQ(c.leftButton()->left(), W - 78 - 17);
    EXPECT_FALSE(paging.isScrollEnabled());
    EXPECT_DOUBLE_EQ(host->replyList->bottom(), c.seekKeyBoard()->top());
    c.hideSeekKeyBoard();
    settleBar();
    EXPECT_FALSE(c.isPanelOpen());
    EXPECT_TRUE(c.sendButton()->isHidden());
    EXPECT_EQ(c.leftImgView()->frame(), (kit::Rect {15, 7.5, W - 59, 38}));
    EXPECT_EQ(c.rightImgView()->left(), W - 32);
    EXPECT_TRUE(paging.isScrollEnabled());

    // Typing: the text page fills the bar up to the send button, on top of the keyboard; the
    // box grows with its keyboard mark at its bottom.
    ASSERT_TRUE(kit::driver::tap(*c.rightButton()));
    settleBar();
    ASSERT_TRUE(kit::driver::tap(*c.commentTextView()));
    settleBar();
    const double keyboard = kit::Keyboard::shared().height();
    EXPECT_DOUBLE_EQ(c.seekKeyBoard()->bottom(), S - topBarsHeight - keyboard);
    EXPECT_EQ(offset(), W - 59);
    EXPECT_EQ(c.leftImgView()->left(), 0);
    EXPECT_EQ(c.rightImgView()->left(), W - 59 + 10);
    EXPECT_EQ(c.rightImgView()->width(), W - 73);
    EXPECT_EQ(c.commentTextView()->width(), W - 73 - 55);
    EXPECT_FALSE(c.sendButton()->isHidden());
    EXPECT_FALSE(paging.isScrollEnabled());
    ASSERT_TRUE(kit::driver::type("一"));
    ASSERT_TRUE(kit::driver::pressReturn());
    ASSERT_TRUE(kit::driver::type("二"));
    EXPECT_GT(c.seekKeyBoard()->height(), 53);
    EXPECT_DOUBLE_EQ(paging.height(), c.seekKeyBoard()->height());
    EXPECT_DOUBLE_EQ(c.keyboardImg()->bottom(), c.rightImgView()->height());

    // The text goes as a text reply; the bar comes back to rest on the text page.
    ASSERT_TRUE(kit::driver::tap(*c.sendButton()));
    ASSERT_TRUE(waitForSendToEnd(c));
    ASSERT_EQ(host->ownReplies.size(), 1u);
    EXPECT_EQ(host->ownReplies[0].content, "一\n二");
    EXPECT_TRUE(host->ownReplies[0].pictures.empty());
    settleBar();
    EXPECT_DOUBLE_EQ(c.seekKeyBoard()->height(), 53);
    EXPECT_DOUBLE_EQ(c.seekKeyBoard()->top(), restTop(c));
    EXPECT_TRUE(c.sendButton()->isHidden());
    EXPECT_EQ(c.rightImgView()->left(), W - 32);
    EXPECT_EQ(c.rightImgView()->width(), W - 42);
    EXPECT_TRUE(paging.isScrollEnabled());
}

TEST_F(ComposerBarTest, TheTextBoxGrowsToThreeLinesRidesTheKeyboardAndShrinksOnceSent)
{
    auto& composer = open(ReplyComposer::discussionConfiguration(), *discussion);
    EXPECT_DOUBLE_EQ(composer.seekKeyBoard()->height(), 53);

    // The keyboard comes: the bar sits on it and the list ends on the bar.
    ASSERT_TRUE(kit::driver::tap(*composer.commentTextView()));
    EXPECT_TRUE(composer.textHintLabel()->isHidden());
    const double keyboard = kit::Keyboard::shared().height();
    EXPECT_DOUBLE_EQ(composer.seekKeyBoard()->bottom(), screenHeight() - topBarsHeight - keyboard);
    EXPECT_DOUBLE_EQ(host->replyList->bottom(), composer.seekKeyBoard()->top());

    // Two lines (one line feed counts again on its own) grow the box; a third by a feed does not.
    type(composer, "一");
    const double one = composer.seekKeyBoard()->height();
    type(composer, "一\n二");
    const double two = composer.seekKeyBoard()->height();
    EXPECT_GT(two, one);
    EXPECT_DOUBLE_EQ(composer.seekKeyBoard()->bottom(), screenHeight() - topBarsHeight - keyboard);
    type(composer, "一\n二\n三");
    EXPECT_DOUBLE_EQ(composer.seekKeyBoard()->height(), two);
    EXPECT_DOUBLE_EQ(composer.seekKeyBoard()->height(), composer.commentTextView()->height() + 19);

    // The keyboard goes: the grown bar rests at the bottom; the panel opens under it and the
    // list ends on the grown bar, not 53 points below its top.
    composer.commentTextView()->resignFirstResponder();
    EXPECT_DOUBLE_EQ(composer.seekKeyBoard()->top(), restTop(composer));
    composer.popFaceInterFace();
    EXPECT_TRUE(composer.isPanelOpen());
    EXPECT_DOUBLE_EQ(host->replyList->bottom(), composer.seekKeyBoard()->top());
    EXPECT_DOUBLE_EQ(composer.bottomFaceContentView()->top(), composer.seekKeyBoard()->bottom());

    // Sent: the text leaves the box before it shrinks, so the bar is one line high again.
    AppSettings::setBool(SettingsKeys::firstSendBBS, true);
    composer.sendButtonAction();
    ASSERT_TRUE(waitForSendToEnd(composer));
    ASSERT_EQ(host->ownReplies.size(), 1u);
    EXPECT_EQ(composer.commentTextView()->text(), "");
    EXPECT_DOUBLE_EQ(composer.seekKeyBoard()->height(), 53);
    EXPECT_DOUBLE_EQ(composer.seekKeyBoard()->top(), restTop(composer));
    EXPECT_FALSE(composer.isPanelOpen());
}

// A reply that wraps grows the box: its background covers the whole taller box, with no band of
// the bar's grey across it, and its first line stays in sight.
TEST_F(ComposerBarTest, AGrownTextBoxIsDrawnWhole)
{
    auto& composer = open(ReplyComposer::discussionConfiguration(), *discussion);
    const double one = composer.rightImgView()->height();
    type(composer, "第一行\n第二行");
    ASSERT_GT(composer.rightImgView()->height(), one + 10);
    // Both lines in sight: the box scrolled to the end while it was one line high, and scrolls
    // back now that the text fits.
    EXPECT_DOUBLE_EQ(composer.commentTextView()->contentOffset().y, 0);
    kit::Window::layoutAllWindows();
    auto shot = kit::driver::render(*window);
    ASSERT_TRUE(shot);
    if (const char* folder = std::getenv("MIREL_TEST_PICTURES"))
        kit::driver::writePng(*shot, std::filesystem::path(folder) / "grown-text-box.png");
    const auto& box = *composer.rightImgView();
    const kit::Point centre = kit::driver::screenCenter(box);
    const double left = centre.x - box.width() / 2, top = centre.y - box.height() / 2;
    // Down the box's left inner edge (left of the text) and across its middle, right of the text.
    for (double y = top + 3; y < top + box.height() - 3; y += 2)
        EXPECT_TRUE(kit::driver::colorsNear(kit::driver::pixelAt(*shot, {left + 6, y}), kit::Color::white(), 0.03)) << "y " << y - top;
    for (double x = left + box.width() / 2; x < left + box.width() - 6; x += 4)
        EXPECT_TRUE(kit::driver::colorsNear(kit::driver::pixelAt(*shot, {x, centre.y}), kit::Color::white(), 0.03)) << "x " << x - left;
}

TEST_F(ComposerBarTest, CheckMarksAlwaysEqualTheChoice)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 9; ++i)
        keys.push_back(addPicture(0xFF102030u + static_cast<std::uint32_t>(i)));
    SQLiteManager::shareSQLiteManager().updateMyFavoriteManager({keys[0], keys[0], nullptr});
    auto& composer = open(ReplyComposer::discussionConfiguration(), *discussion);

    // A picture in two lists is chosen once and marked in both; a second tap takes it out.
    choose(composer, keys[0]);
    EXPECT_EQ(marksOf(composer, keys[0]), (std::vector<bool> {true, true}));
    choose(composer, keys[1]);
    EXPECT_EQ(composer.postImageArrays(), (std::vector<std::string> {keys[0], keys[1]}));
    EXPECT_EQ(composer.numLabel()->text(), "2");
    EXPECT_FALSE(composer.circleImgView()->isHidden());
    // A refresh of a list keeps the marks of what is chosen.
    composer.updateKeyBoardNearBy();
    composer.updateKeyBoardFavoriteDataList();
    EXPECT_EQ(marksOf(composer, keys[0]), (std::vector<bool> {true, true}));
    EXPECT_EQ(markedTiles(composer), 3u);
    choose(composer, keys[0]);
    EXPECT_EQ(composer.postImageArrays(), (std::vector<std::string> {keys[1]}));
    EXPECT_EQ(marksOf(composer, keys[0]), (std::vector<bool> {false, false}));

    // The ninth is refused on the bar.
    for (int i = 2; i < 9; ++i)
        choose(composer, keys[static_cast<std::size_t>(i)]);
    EXPECT_EQ(composer.postImageArrays().size(), 8u);
    choose(composer, keys[0]);
    EXPECT_EQ(composer.postImageArrays().size(), 8u);
    EXPECT_EQ(test::hudTexts(*composer.seekKeyBoard()), (std::vector<std::string> {"最多只能选择8张图片"}));
    EXPECT_EQ(markedTiles(composer), 8u);

    // Opening the album drops the choice with its marks and badge; a cancel leaves it empty.
    composer.addLocalPhotoDone();
    EXPECT_TRUE(composer.postImageArrays().empty());
    EXPECT_EQ(markedTiles(composer), 0u);
    EXPECT_TRUE(composer.circleImgView()->isHidden());
    EXPECT_EQ(composer.sendFaceLabel()->text(), "发图片");
    auto picker = QPImagePickerController::sharedInstance();
    ASSERT_TRUE(picker->isPresented());
    EXPECT_EQ(picker->maximumNumberOfPhotosToBeSelected(), 8u);
    EXPECT_FALSE(picker->idFromHome());
    picker->didCancelPickingAssets();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !picker->isPresented(); }, 5)) << "the picker goes";
    settle(0.15);
    EXPECT_TRUE(composer.postImageArrays().empty());
    EXPECT_EQ(markedTiles(composer), 0u);
    EXPECT_TRUE(composer.circleImgView()->isHidden());
    // Choosing goes on from nothing, and the marks follow the new choice in both lists.
    choose(composer, keys[0]);
    EXPECT_EQ(composer.postImageArrays(), (std::vector<std::string> {keys[0]}));
    EXPECT_EQ(marksOf(composer, keys[0]), (std::vector<bool> {true, true}));
    EXPECT_EQ(markedTiles(composer), 2u);
    EXPECT_EQ(composer.numLabel()->text(), "1");
}

// The composer follows the local lists by itself: a picture another screen records shows in the
// recent and favourite pages once the store's change is announced, with no call from the host,
// and the choice keeps its marks.
TEST_F(ComposerBarTest, ThePagesFollowTheStoresChangeNotification)
{
    const std::string chosen = addPicture(0xFF405060u);
    auto& composer = open(ReplyComposer::discussionConfiguration(), *discussion);
    choose(composer, chosen);
    const std::string recorded = addPicture(0xFF708090u);
    SQLiteManager::shareSQLiteManager().updateMyFavoriteManager({recorded, recorded, nullptr});
    EXPECT_TRUE(marksOf(composer, recorded).empty());

    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    EXPECT_EQ(marksOf(composer, recorded), (std::vector<bool> {false, false})) << "in the recent and the favourite pages";
    EXPECT_EQ(marksOf(composer, chosen), (std::vector<bool> {true}));
}

TEST_F(ComposerBarTest, AlbumPicturesBecomeTheChoiceInTheOrderPickedAndUnreadableOnesAreSkipped)
{
    kit::test::makePhotoLibraryFixture(); // "Animals": three distinct pictures
    // A fourth file that is no picture at all.
    { std::ofstream(kit::PhotoLibrary::shared().rootPath() / "Animals" / "IMG_0009.png") << "not a picture"; }
    std::vector<kit::PhotoAssetPtr> album = kit::test::albumAssets("Animals");
    ASSERT_EQ(album.size(), 4u);
    auto named = [&](const std::string& name) {
        auto found = std::ranges::find_if(album, [&](const kit::PhotoAssetPtr& a) { return a->fileName() == name; });
        return found == album.end() ? nullptr : *found;
    };
    // Picked out of the album's order, the unreadable one among them.
    const std::vector<kit::PhotoAssetPtr> picked {named("owl.png"), named("cat.jpg"), named("IMG_0009.png"), named("dog.jpg")};
    std::vector<std::string> expected;
    for (const char* name : {"owl.png", "cat.jpg", "dog.jpg"}) {
        ASSERT_TRUE(named(name)) << name;
        auto picture = kit::ImageDecoder::decode(*named(name)->bytes(), {.scale = kit::Screen::main().scale()});
        ASSERT_TRUE(picture) << name;
        expected.push_back(PictureKey::make(*picture, ".gif"));
    }

    auto& composer = open(ReplyComposer::pictureRequestConfiguration(), *discussion);
    composer.addLocalPhotoDone();
    auto picker = QPImagePickerController::sharedInstance();
    ASSERT_TRUE(picker->isPresented());
    picker->didFinishPickingAssets(picked);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return composer.postImageArrays().size() == 3; }, 10));
    EXPECT_EQ(composer.postImageArrays(), expected); // the first picked first
    EXPECT_EQ(composer.sendFaceLabel()->text(), "已添加3/8张图片");
    EXPECT_EQ(std::ranges::count(huds(), std::string("图片读取失败")), 1);
    EXPECT_FALSE(composer.isPreparingPick());
    EXPECT_FALSE(composer.pickSpinner()->isAnimating());
    // The recent list shows them in the same order after the add tile, each marked.
    auto& recent = composer.keyBoardFaceView()->dataListNearBy;
    ASSERT_FALSE(recent.empty());
    ASSERT_GE(recent[0].size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recent[0][i + 1]->imgUrl, expected[i]);
        EXPECT_FALSE(recent[0][i + 1]->selectViewHide);
    }
    EXPECT_EQ(composer.deleteImageArray().size(), 3u);
    EXPECT_TRUE(composer.isDelete());

    // They go out as a reply of pictures, in that order.
    AppSettings::remove(SettingsKeys::firstSendBBS);
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        board.ensureUser(userId).followedThemes.insert(discussion->themeId);
    }
    composer.sendButtonAction();
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(presented());
    ASSERT_TRUE(alert);
    kit::RunLoop::main().runUntil([&] { return !alert->isBeingPresented(); }, 5); // answered once it shows
    alert->pressAction(0);
    ASSERT_TRUE(waitForSendToEnd(composer));
    const auto pics = commentsOf(discussion->id).back().pics;
    ASSERT_EQ(pics.size(), 3u);
    ASSERT_EQ(host->ownReplies.size(), 1u);
    EXPECT_EQ(host->ownReplies[0].pictures.size(), 3u);
    EXPECT_FALSE(composer.isDelete());
    // The server holds the photos in the order picked: the owl, the cat, the dog.
    const std::uint32_t colours[] = {0xFF00FFFFu, 0xFF808080u, 0xFF404040u};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(alike(uploadedColour(pics[i]), colours[i])) << i << ": " << std::hex << uploadedColour(pics[i]);
}

// While a pick is read and stored the bar's spinner turns, and a send tapped then waits for the
// pick and goes with its photos.
TEST_F(ComposerBarTest, ASendTappedWhileAPickIsPreparedGoesWithItsPhotos)
{
    kit::test::makePhotoLibraryFixture();
    std::vector<kit::PhotoAssetPtr> album = kit::test::albumAssets("Animals");
    ASSERT_EQ(album.size(), 3u);
    followTheme(discussion->themeId);
    auto& composer = open(ReplyComposer::discussionConfiguration(), *discussion);
    const std::size_t before = commentsOf(discussion->id).size();

    // The worker pool is held, so the pick cannot be stored until the test lets it.
    WorkerHold hold;
    composer.addLocalPhotoDone();
    QPImagePickerController::sharedInstance()->didFinishPickingAssets({album[1], album[0]});
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return composer.isPreparingPick(); }, 5));
    EXPECT_TRUE(composer.pickSpinner()->isAnimating());
    EXPECT_FALSE(composer.pickSpinner()->isHidden());
    EXPECT_TRUE(composer.postImageArrays().empty());
    composer.sendButtonAction();
    EXPECT_FALSE(composer.isSending());
    hold.release();

    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return composer.isSending(); }, 10));
    ASSERT_TRUE(waitForSendToEnd(composer));
    EXPECT_FALSE(composer.pickSpinner()->isAnimating());
    auto comments = commentsOf(discussion->id);
    ASSERT_EQ(comments.size(), before + 1);
    EXPECT_EQ(comments.back().pics.size(), 2u);
}

// In the thread the reply is of the kind the user touched last: "完成" in the album is a touch of
// the pictures, and text typed while the pick is stored is a later one. The pick still becomes the
// choice when it lands; the send carries the text alone.
TEST_F(ComposerBarTest, APickThatLandsAfterTypingLeavesTheReplyAText)
{
    kit::test::makePhotoLibraryFixture();
    std::vector<kit::PhotoAssetPtr> album = kit::test::albumAssets("Animals");
    ASSERT_EQ(album.size(), 3u);
    followTheme(duel->themeId);
    auto& composer = open(ReplyComposer::threadConfiguration(), *duel);
    const std::size_t before = commentsOf(duel->id).size();

    WorkerHold hold;
    composer.popFaceInterFace();
    composer.addLocalPhotoDone();
    QPImagePickerController::sharedInstance()->didFinishPickingAssets({album[1], album[0]});
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return composer.isPreparingPick(); }, 5));
    composer.clickActionToWordKeyboard();
    composer.textViewDidBeginEditing(*composer.commentTextView());
    type(composer, "只发这句话");
    hold.release();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !composer.isPreparingPick(); }, 10));
    EXPECT_EQ(composer.postImageArrays().size(), 2u) << "the pick is chosen all the same";

    composer.sendButtonAction();
    ASSERT_TRUE(waitForSendToEnd(composer));
    auto comments = commentsOf(duel->id);
    ASSERT_EQ(comments.size(), before + 1);
    EXPECT_EQ(comments.back().content, "只发这句话");
    EXPECT_TRUE(comments.back().pics.empty());
}

// A send tapped while a pick is stored waits for it; when a picture of the pick cannot be read the
// send does not go without it: nothing is sent, the text stays and the message says why. The add
// tile tapped meanwhile says to wait rather than doing nothing.
TEST_F(ComposerBarTest, ASendWaitingForAPickThatCannotBeReadSendsNothing)
{
    kit::test::makePhotoLibraryFixture();
    { std::ofstream(kit::PhotoLibrary::shared().rootPath() / "Animals" / "IMG_0009.png") << "not a picture"; }
    std::vector<kit::PhotoAssetPtr> album = kit::test::albumAssets("Animals");
    auto named = [&](const std::string& name) {
        auto found = std::ranges::find_if(album, [&](const kit::PhotoAssetPtr& a) { return a->fileName() == name; });
        return found == album.end() ? nullptr : *found;
    };
    ASSERT_TRUE(named("IMG_0009.png") && named("cat.jpg"));
    followTheme(discussion->themeId);
    const std::vector<std::vector<kit::PhotoAssetPtr>> picks {{named("IMG_0009.png")}, {named("cat.jpg"), named("IMG_0009.png")}};
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.size());
        auto& composer = open(ReplyComposer::discussionConfiguration(), *discussion);
        const std::size_t before = commentsOf(discussion->id).size();
        type(composer, "配这张图");

        WorkerHold hold;
        composer.addLocalPhotoDone();
        QPImagePickerController::sharedInstance()->didFinishPickingAssets(pick);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return composer.isPreparingPick(); }, 5));
        composer.addLocalPhotoDone();
        EXPECT_FALSE(QPImagePickerController::sharedInstance()->isPresented());
        EXPECT_EQ(std::ranges::count(huds(), std::string(ReplyComposer::preparingPickText)), 1);
        composer.sendButtonAction();
        hold.release();

        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !composer.isPreparingPick(); }, 10));
        // A send the landing started would be under way from here on.
        EXPECT_FALSE(composer.isSending());
        EXPECT_EQ(composer.commentTextView()->text(), "配这张图");
        EXPECT_EQ(std::ranges::count(huds(), std::string("图片读取失败")), 1);
        EXPECT_EQ(commentsOf(discussion->id).size(), before);
    }
}

TEST_F(ComposerBarTest, TheSegmentAndDotsFollowTheRowsTheKeyboardShows)
{
    for (int i = 0; i < 8; ++i)
        addPicture(0xFF203040u + static_cast<std::uint32_t>(i)); // recent: 2 pages
    for (int i = 0; i < 9; ++i)
        SQLiteManager::shareSQLiteManager().updateMadeManager({"M" + std::to_string(i), "M" + std::to_string(i), nullptr}); // made: 2 pages
    auto& composer = open(ReplyComposer::discussionConfiguration(), *discussion);
    EXPECT_EQ(composer.pgCtrlKeyBoard()->numberOfPages(), 2);
    // Rows: recent 2, favourites 1 (its note), made 2.
    struct Case {
        std::int64_t page;
        int segment, dots, current;
    } cases[] = {{0, 0, 2, 0}, {1, 0, 2, 1}, {2, 1, 0, 0}, {3, 2, 2, 0}, {4, 2, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        composer.faceScrollViewCurrentPageIndex(c.page, *composer.keyBoardFaceView());
        EXPECT_EQ(composer.faceSegment()->currentIndex(), c.segment);
        EXPECT_EQ(composer.pgCtrlKeyBoard()->numberOfPages(), c.dots);
        EXPECT_EQ(composer.pgCtrlKeyBoard()->currentPage(), c.current);
    }
    // A page past the end, and any other view, change nothing.
    composer.faceScrollViewCurrentPageIndex(5, *composer.keyBoardFaceView());
    composer.faceScrollViewCurrentPageIndex(0, *composer.bottomFaceScrollView());
    EXPECT_EQ(composer.faceSegment()->currentIndex(), 2);
}

} // namespace
