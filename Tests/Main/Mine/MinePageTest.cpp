#include "EndToEnd/LaunchFixture.h"
#include "Main/Make/MakerFixture.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Device/PhotoAsset.h"
#include "Kit/Graphics/ImageCatalog.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Navigation/AlertController.h"
#include "Kit/UI/Text/TextField.h"
#include "Kit/UI/Views/TouchDispatcher.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Make/MadePictureSaver.h"
#include "Main/Mine/MadeCollectionView.h"
#include "Main/Mine/MadeViewController.h"
#include "Main/Mine/ModifyNameViewController.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Picker/QPIPCAlbumsController.h"
#include "Main/Picker/QPIPCAssetsController.h"
#include "Main/Picker/QPIPCGridItem.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Share/CollectPicture.h"
#include "Main/Share/QVShareV.h"
#include "Main/Share/ShareType.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Waterfall/SendPanelView.h"
#include "Main/Widgets/CSSegment.h"
#include "Support/BroughtBytes.h"
#include "Support/LargestPictures.h"
#include "Support/PhotoLibraryFixture.h"
#include "Support/PictureSupport.h"

using namespace mirel;
using namespace mirel::test;

namespace {

std::vector<std::string> names(const std::optional<LocalSaveModelPicList>& rows)
{
    std::vector<std::string> out;
    if (rows)
        for (auto& r : *rows)
            out.push_back(r->imageName);
    return out;
}

std::vector<std::string> names(const LocalSaveModelPicList& rows) { return names(std::optional<LocalSaveModelPicList>(rows)); }

} // namespace

// The signed-in app on the "我的" tab, against the sample server.
class MinePageTest : public LaunchFixture {
protected:
    void SetUp() override
    {
        LaunchFixture::SetUp();
        AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
        beforeLaunch();
        launchAndSignIn();
        kit::driver::tapAt(tabPoint(3));
        advance(1);
        mine = std::dynamic_pointer_cast<MadeViewController>(shell()->navigationControllerAt(3)->viewControllers().front());
        ASSERT_TRUE(mine);
    }

    // What a test leaves in the home before the app starts.
    virtual void beforeLaunch() {}

    void TearDown() override
    {
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        QPImagePickerController::resetSharedForTesting();
        mine.reset();
        LaunchFixture::TearDown();
    }

    // A picture of one colour kept in the cache under its key, as a made picture is.
    std::string picture(std::uint32_t colour, int w = 30, int h = 20)
    {
        auto bitmap = kit::test::makeBitmap(w, h, [colour](int, int) { return colour; });
        auto png = kit::PngCodec::encode(bitmap);
        EXPECT_TRUE(png);
        auto image = kit::Image::make(bitmap, 2);
        std::string key = UIUtilTool::generateFileNameForImage(image);
        kit::ImageCache::shared().storeImage(image, std::vector<std::uint8_t>(png->begin(), png->end()), key);
        return key;
    }

    static LocalSaveModelPicModel row(const std::string& key) { return {key, key, nullptr}; }

    void settleGrids()
    {
        for (int i = 0; i < 4; ++i) {
            kit::Window::layoutAllWindows();
            kit::waitForGlobalQueueIdle();
            kit::RunLoop::main().runPending();
        }
    }

    std::shared_ptr<MadeCollectionViewCell> cellOf(int kind, const std::string& key)
    {
        settleGrids();
        for (auto& c : mine->grid(kind)->visibleCells()) {
            auto cell = std::dynamic_pointer_cast<MadeCollectionViewCell>(c);
            if (cell && cell->localSaveModelPicModel() && cell->localSaveModelPicModel()->imageName == key)
                return cell;
        }
        return nullptr;
    }

    void tapPicture(int kind, const std::string& key)
    {
        auto cell = cellOf(kind, key);
        ASSERT_TRUE(cell) << key;
        ASSERT_TRUE(kit::driver::tap(*cell));
        advance(0.5);
        settleGrids();
    }

    // Touches the segment over list `kind`.
    void select(int kind)
    {
        auto& segment = *mine->mySegment();
        kit::Point centre = kit::driver::screenCenter(segment);
        kit::driver::tapAt({segment.width() * (kind + 0.5) / 3, centre.y});
        ASSERT_EQ(mine->currentList(), kind);
    }

    std::vector<std::string> huds() { return hudTexts(*kit::Window::mainWindow()); }

    // What is presented over the page (the shell presents for its tabs).
    std::shared_ptr<kit::ViewController> presented() const
    {
        for (kit::ViewController* host : {static_cast<kit::ViewController*>(mine.get()), static_cast<kit::ViewController*>(mine->navigationController()),
                 static_cast<kit::ViewController*>(shell().get())})
            if (host && host->presentedViewController())
                return host->presentedViewController();
        return nullptr;
    }

    std::shared_ptr<MadeViewController> mine;
};

TEST_F(MinePageTest, AMadePictureFromTheMainRoadAppearsInMyMade)
{
    select(2);
    EXPECT_TRUE(mine->grid(2)->dataList.empty());
    EXPECT_FALSE(mine->isSendViewShown());

    auto bitmap = kit::test::makeBitmap(60, 40, [](int, int) { return 0xFF3366CCu; });
    MadePicture made;
    made.picture = kit::Image::make(bitmap, 2);
    made.bytes = *kit::PngCodec::encode(bitmap);
    made.key = UIUtilTool::generateFileNameForImage(made.picture);
    made.heightAndWidthRatio = 40.0f / 60.0f;
    bool stored = false;
    MadePictureSaver::storeMadePicture(made, nullptr, {}, [&](bool kept) { stored = kept; });
    ASSERT_TRUE(waitFor([&] { return stored; })) << "the album and the picture file answer";
    ASSERT_EQ(names(mine->grid(2)->dataList), std::vector<std::string> {made.key}) << "the list follows the notification";
    auto cell = cellOf(2, made.key);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->localSaveModelPicModel()->img);
    EXPECT_EQ(cell->localSaveModelPicModel()->img->pixelWidth(), 60);
}

// The send panel shows the picture tapped at once (what its cell shows), then reads it for the
// preview's own size: an animation plays from its file there, every frame of it (a 1080p
// recording of 55 frames goes past the 48 a whole decode would read; so does the user's own
// edit, which is such a file in the made list), and a photo is a still.
TEST_F(MinePageTest, TheSendPanelPlaysAnAnimationFromItsFile)
{
    const auto& pictures = kit::test::largestOrdinaryPictures();
    struct Case {
        const char* picture;
        int list;
    } cases[] = {
        {"a 1080p recording of 55 frames", 2},
        {"a 3840 x 2160 GIF of 14 frames", 0},
        {"a 4000 x 3000 photo", 1},
    };
    auto& cache = kit::ImageCache::shared();
    auto keyOf = [](const Case& c) { return std::string("PANEL") + std::to_string(c.list) + ".gif"; };
    for (const Case& c : cases) {
        const auto& file = *std::ranges::find(pictures, c.picture, &kit::test::AlbumPicture::name);
        cache.storeSharedBytes(nullptr, std::make_shared<const std::vector<std::uint8_t>>(file.bytes.begin(), file.bytes.end()), keyOf(c));
        auto& store = SQLiteManager::shareSQLiteManager();
        ASSERT_TRUE(c.list == 0 ? store.updateNearBy(row(keyOf(c))) : c.list == 1 ? store.updateMyFavoriteManager(row(keyOf(c)))
                                                                                 : store.updateMadeManager(row(keyOf(c))));
    }
    cache.waitForDiskWritesForTesting();
    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);

    const double pixels = std::ceil(SendPanelView::previewSide * kit::ImageCatalog::shared().defaultScale());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const auto& file = *std::ranges::find(pictures, c.picture, &kit::test::AlbumPicture::name);
        select(c.list);
        auto cell = cellOf(c.list, keyOf(c));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(waitFor([&] { settleGrids(); return cell->localSaveModelPicModel()->img != nullptr; })) << "the cell shows its picture";
        // The cell at rest: its still, made on the worker pool after the picture came, has
        // landed, so what the cell shows no longer changes under the finger.
        settleGrids();
        const kit::ImagePtr shown = cell->showImgView()->image();
        // The finger put down and lifted by hand, so that the preview is read as the tap ends,
        // before the main loop runs again and the preview's own read (which may land at any
        // moment on a loaded machine) takes its place.
        kit::Window::layoutAllWindows();
        const kit::Point centre = kit::driver::screenCenter(*cell);
        const auto hit = kit::Window::hitTestScreen(centre).second;
        ASSERT_TRUE(hit && hit->isDescendantOf(cell.get())) << "the cell is on top where it is tapped";
        constexpr int finger = 1000;
        kit::TouchDispatcher::shared().touchDown(finger, centre);
        advance(0.05);
        kit::TouchDispatcher::shared().touchUp(finger, centre);
        auto& preview = *mine->scalePreviewImgView();
        EXPECT_EQ(preview.image(), shown) << "what the cell shows, at once";
        advance(0);
        if (file.frames == 1) {
            ASSERT_TRUE(waitFor([&] { settleGrids(); return preview.image() != cell->showImgView()->image(); }));
            EXPECT_FALSE(preview.playback());
            EXPECT_FALSE(preview.image()->isAnimated());
            EXPECT_LE(std::max(preview.image()->pixelWidth(), preview.image()->pixelHeight()), 2 * pixels) << "read small";
            continue;
        }
        ASSERT_TRUE(waitFor([&] { settleGrids(); return preview.playback() != nullptr; }));
        kit::AnimationPlayback& playback = *preview.playback();
        EXPECT_EQ(kit::test::playUntilPosition(playback, file.frames - 1), file.frames - 1);
        EXPECT_EQ(playback.frameCount(), static_cast<std::size_t>(file.frames)) << "every frame, in the first loop";
        EXPECT_LE(std::max(playback.pixelWidth(), playback.pixelHeight()), pixels) << "at the preview's size";
        EXPECT_FALSE(preview.image()->isAnimated()) << "never decoded whole";
    }
}

// A kill after a made row was written but before its picture file reached the cache (or a file
// removed since): at the next start the row is gone, so the made grid never shows a blank tile
// counted in "共制作了N个表情". A row whose file is there stays.
class MinePageStartTest : public MinePageTest {
protected:
    void beforeLaunch() override
    {
        auto& store = SQLiteManager::shareSQLiteManager();
        ASSERT_TRUE(store.initMadeDatabase());
        kept = picture(0xFF2080C0u);
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        kit::ImageCache::shared().clearMemory();
        ASSERT_TRUE(store.updateMadeManager(row(kept)));
        ASSERT_TRUE(store.updateMadeManager(row(lost)));
    }
    std::string kept;
    const std::string lost = "0123456789ABCDEF0123456789ABCDEF.png";
};

TEST_F(MinePageStartTest, AMadeRowWithoutItsPictureIsRemovedAtStart)
{
    ASSERT_TRUE(waitFor([&] { return names(SQLiteManager::shareSQLiteManager().findAllMadeManager()).size() == 1; }));
    EXPECT_EQ(names(SQLiteManager::shareSQLiteManager().findAllMadeManager()), std::vector<std::string> {kept});
    select(2);
    settleGrids();
    EXPECT_EQ(names(mine->grid(2)->dataList), std::vector<std::string> {kept});
    auto cell = cellOf(2, kept);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->localSaveModelPicModel()->img) << "the row that stays shows its picture";
}

// The delete button stands on the bar's centre line in both of its looks (the picture, then
// "完成"), and comes back from delete mode as it started.
TEST_F(MinePageTest, TheDeleteButtonStaysOnTheBarsCentreLine)
{
    auto& button = *mine->deleteButton();
    auto frameOf = [&](const kit::View& part) {
        button.layoutIfNeeded();
        return part.frame();
    };
    const double middle = button.bounds().height() / 2;
    const kit::Rect picture = frameOf(*button.imageView());
    EXPECT_NEAR(picture.midY(), middle, 1.0);

    ASSERT_TRUE(kit::driver::tap(button));
    ASSERT_EQ(button.titleForState(kit::ControlStateNormal), std::optional<std::string>("完成"));
    EXPECT_NEAR(frameOf(*button.titleLabel()).midY(), middle, 1.0) << "the title on the bar's line";

    ASSERT_TRUE(kit::driver::tap(button));
    EXPECT_EQ(frameOf(*button.imageView()), picture) << "back where it started";
}

TEST_F(MinePageTest, DeleteModeRemovesTheTappedRowsFromTheirOwnList)
{
    auto& store = SQLiteManager::shareSQLiteManager();
    std::string a = picture(0xFFAA0000u), b = picture(0xFF00AA00u), c = picture(0xFF0000AAu);
    for (auto& k : {a, b, c})
        store.updateMadeManager(row(k));
    store.updateNearBy(row(b));
    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    select(2);
    EXPECT_EQ(names(mine->grid(2)->dataList), (std::vector<std::string> {c, b, a})) << "newest first";

    ASSERT_TRUE(kit::driver::tap(*mine->deleteButton()));
    EXPECT_EQ(mine->deleteButton()->titleForState(kit::ControlStateNormal), std::optional<std::string>("完成"));
    for (int kind : {0, 2})
        EXPECT_TRUE(mine->grid(kind)->isShowDelete);
    auto middle = cellOf(2, b);
    ASSERT_TRUE(middle);
    EXPECT_FALSE(middle->maskView()->isHidden());
    ASSERT_TRUE(kit::driver::tap(*middle));
    EXPECT_EQ(names(store.findAllMadeManager()), (std::vector<std::string> {a, c}));
    EXPECT_EQ(names(mine->grid(2)->dataList), (std::vector<std::string> {c, a}));
    EXPECT_EQ(names(store.findAllNearByManager()), std::vector<std::string> {b}) << "only the tapped list loses it";
    EXPECT_FALSE(mine->isSendViewShown());

    ASSERT_TRUE(kit::driver::tap(*mine->deleteButton()));
    EXPECT_NE(mine->deleteButton()->titleForState(kit::ControlStateNormal), std::optional<std::string>("完成"));
    auto left = cellOf(2, a);
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->maskView()->isHidden());
    ASSERT_TRUE(kit::driver::tap(*left));
    EXPECT_EQ(names(store.findAllMadeManager()), (std::vector<std::string> {a, c})) << "out of delete mode a tap selects";
    EXPECT_TRUE(mine->isSendViewShown());
}

// Pictures in the recent list (r1, r2) and the made list (m1, m2), r1 chosen in the recent list
// and m2 in the made list; the recent list shows.
class MinePageChoiceTest : public MinePageTest {
protected:
    void SetUp() override
    {
        MinePageTest::SetUp();
        if (HasFatalFailure())
            return;
        r1 = picture(0xFF101010u, 20, 40), r2 = picture(0xFF202020u), m1 = picture(0xFF303030u), m2 = picture(0xFF404040u, 40, 20);
        store().updateNearBy(row(r1));
        store().updateNearBy(row(r2));
        store().updateMadeManager(row(m1));
        store().updateMadeManager(row(m2));
        kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    }

    static SQLiteManager& store() { return SQLiteManager::shareSQLiteManager(); }

    void chooseInBothGrids()
    {
        tapPicture(0, r1);
        select(2);
        tapPicture(2, m2);
        select(0);
    }

    // Favourites m2 from the made list.
    void favouriteMadePicture()
    {
        select(2);
        ASSERT_TRUE(kit::driver::tap(*mine->favoriteButton()));
    }

    std::string r1, r2, m1, m2;
};

TEST_F(MinePageChoiceTest, EachGridKeepsItsOwnChoice)
{
    tapPicture(0, r1);
    EXPECT_TRUE(mine->isSendViewShown());
    EXPECT_DOUBLE_EQ(mine->sendView()->top(), mine->sendViewShownTop());
    EXPECT_TRUE(mine->favoriteButton()->isEnabled());
    // Taller than wide: as high as the preview box, centred across.
    EXPECT_DOUBLE_EQ(mine->scalePreviewImgView()->height(), 126);
    EXPECT_DOUBLE_EQ(mine->scalePreviewImgView()->width(), 63);

    select(2);
    EXPECT_FALSE(mine->isSendViewShown()) << "nothing chosen in the made list yet";
    tapPicture(2, m2);
    EXPECT_TRUE(mine->isSendViewShown());
    select(0);
    EXPECT_TRUE(mine->isSendViewShown()) << "the recent list still has its picture";
}

// Send from the recent list: the share sheet acts on r1, not on the made picture tapped last.
TEST_F(MinePageChoiceTest, SendFromTheRecentListSavesItsOwnPicture)
{
    chooseInBothGrids();
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*mine->sendButton()));
    advance(0.5);
    EXPECT_FALSE(mine->isSendViewShown());
    ASSERT_TRUE(mine->shareHandler());
    auto sheet = QVShareV::singleton();
    ASSERT_TRUE(sheet && !sheet->isHidden());
    const std::size_t album = albumFileCount();
    auto save = sheet->viewWithTag(ShareTypeSaveToAlbum);
    ASSERT_TRUE(save);
    ASSERT_TRUE(kit::driver::tap(*save));
    advance(1);
    ASSERT_TRUE(waitFor([&] { return albumFileCount() > album; }));
    EXPECT_EQ(albumFileCount(), album + 1);
    EXPECT_EQ(sentStartingWith("emotion_send_"), (Events {{"emotion_send_recent", ""}}));
    EXPECT_EQ(sentStartingWith("emotion_page_"), (Events {{"emotion_page_save_to_local", r1}}));
    EXPECT_EQ(sentStartingWith("emotion_click_"), Events {}) << "cleared with the events above";
    EXPECT_TRUE(waitFor([&] { return std::ranges::count(hudTexts(*mine->view()), std::string("保存成功")) > 0; }));
}

// A recent-list cell of a server's camera photo keeps no more than the picture it shows (its
// still copy, which its row keeps too, in place of the picture it was made from): the bytes its download brought are held by no one once the disk store has them.
// Send saves the file read again from there, byte for byte, with no new fetch. A second caller of
// the cell's download watches the bytes it brought without holding them.
TEST_F(MinePageTest, ARecentCellKeepsOnlyItsPictureAndSendReadsTheFileAgain)
{
    const std::string photo = kit::test::plainJpeg(2400, 1600, 0x3060A0);
    const std::string address = pictureAddress("art/photo/recent-kept.jpg");
    const std::string onServer = address.substr(address.find('/', address.find("//") + 2));
    server.setMisbehaviourForTesting(onServer, {.contentType = "image/jpeg", .body = photo});
    const std::string key = "recent-camera-photo";
    SQLiteManager::shareSQLiteManager().updateNearBy({address, key, nullptr});
    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    kit::Window::layoutAllWindows();
    const kit::test::BroughtBytes brought(address);
    std::shared_ptr<MadeCollectionViewCell> cell;
    ASSERT_TRUE(waitFor([&] {
        cell = cellOf(0, key);
        return brought.heard() && cell && cell->localSaveModelPicModel()->img;
    }));
    ASSERT_EQ(brought.seen(), photo) << "the same download";
    EXPECT_LT(cell->localSaveModelPicModel()->img->pixelWidth(), 2400) << "read reduced";
    kit::ImageCache::shared().waitForDiskWritesForTesting();
    EXPECT_TRUE(waitFor([&] { return brought.gone(); })) << "the cell keeps the file's bytes";
    // Once its still copy is made, the row keeps that, the picture its cell shows, and no other.
    ASSERT_TRUE(waitFor([&] { return kit::ImageCache::shared().imageFromMemory(MadeCollectionViewCell::stillKey(address)) != nullptr; }));
    settleGrids();
    EXPECT_EQ(cell->localSaveModelPicModel()->img, cell->showImgView()->image());
    EXPECT_EQ(cell->localSaveModelPicModel()->img, kit::ImageCache::shared().imageFromMemory(MadeCollectionViewCell::stillKey(address)));

    tapPicture(0, key);
    ASSERT_TRUE(mine->isSendViewShown());
    ASSERT_TRUE(kit::driver::tap(*mine->sendButton()));
    advance(0.5);
    auto sheet = QVShareV::singleton();
    ASSERT_TRUE(sheet && !sheet->isHidden());
    auto save = sheet->viewWithTag(ShareTypeSaveToAlbum);
    ASSERT_TRUE(save);
    const auto album = kit::test::savedAlbumFiles();
    ASSERT_TRUE(kit::driver::tap(*save));
    ASSERT_TRUE(waitFor([&] { return kit::test::savedSince(album) == std::vector<std::string> {photo}; }));
    settle();
    EXPECT_EQ(server.requestsTo(onServer).size(), 1u) << "read from the disk store, never fetched again";
}

// Favourite from the made list: m2 goes to the head of the favourites and the recent list.
TEST_F(MinePageChoiceTest, FavouriteFromTheMadeListAddsItsPicture)
{
    chooseInBothGrids();
    select(2);
    EXPECT_TRUE(mine->isSendViewShown());
    ASSERT_TRUE(kit::driver::tap(*mine->favoriteButton()));
    EXPECT_FALSE(mine->favoriteButton()->isEnabled());
    EXPECT_EQ(names(store().findAllMyFavoriteManager()), std::vector<std::string> {m2});
    EXPECT_EQ(names(store().findAllNearByManager()).back(), m2);
    EXPECT_EQ(store().findAllMyFavoriteManager()->front()->imageUrl, m2);
    select(1);
    EXPECT_EQ(names(mine->grid(1)->dataList), std::vector<std::string> {m2});
}

// A favourite of a picture that became one meanwhile under another address (another screen, or
// another process on the same home, after the choice enabled the button) keeps its one row and
// the address it was first collected from, and says so.
TEST_F(MinePageChoiceTest, FavouriteOfAPictureCollectedMeanwhileKeepsItsRowAndSaysSo)
{
    chooseInBothGrids();
    select(2);
    ASSERT_TRUE(mine->favoriteButton()->isEnabled());
    const std::string elsewhere = "http://elsewhere.example/" + m2;
    ASSERT_TRUE(store().updateMyFavoriteManager({elsewhere, m2, nullptr}));
    ASSERT_TRUE(kit::driver::tap(*mine->favoriteButton()));
    EXPECT_FALSE(mine->favoriteButton()->isEnabled());
    auto favourites = store().findAllMyFavoriteManager();
    ASSERT_TRUE(favourites);
    ASSERT_EQ(names(favourites), std::vector<std::string> {m2});
    EXPECT_EQ(favourites->front()->imageUrl, elsewhere);
    EXPECT_EQ(names(store().findAllNearByManager()).back(), m2) << "still used";
    EXPECT_TRUE(waitFor([&] { return std::ranges::count(hudTexts(*mine->view()), std::string(kAlreadyCollectedText)) > 0; }));
}

// Send from the favourites: its own picture and its own events.
TEST_F(MinePageChoiceTest, SendFromTheFavouritesUsesItsOwnPictureAndEvents)
{
    chooseInBothGrids();
    favouriteMadePicture();
    select(1);
    tapPicture(1, m2);
    EXPECT_FALSE(mine->favoriteButton()->isEnabled()) << "already a favourite";
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*mine->sendButton()));
    advance(1);
    auto sheet = QVShareV::singleton();
    ASSERT_TRUE(sheet);
    auto wechat = sheet->viewWithTag(ShareTypeWeChat);
    ASSERT_TRUE(wechat);
    ASSERT_TRUE(kit::driver::tap(*wechat));
    advance(1);
    EXPECT_EQ(sentStartingWith("emotion_send_"), (Events {{"emotion_send_star", ""}}));
    EXPECT_EQ(sentStartingWith("emotion_page_"), (Events {{"emotion_page_send_to_wx", m2}}));
}

// Hide clears the made list's choice; the recent list keeps its own. An upward swipe clears too.
TEST_F(MinePageChoiceTest, HideAndAnUpwardSwipeClearTheChoice)
{
    chooseInBothGrids();
    select(2);
    ASSERT_TRUE(kit::driver::tap(*mine->hideButton()));
    advance(0.5);
    EXPECT_DOUBLE_EQ(mine->sendView()->top(), mine->sendViewHiddenTop());
    select(0);
    EXPECT_TRUE(mine->isSendViewShown());
    select(2);
    EXPECT_FALSE(mine->isSendViewShown());

    select(0);
    kit::driver::swipe(*mine->grid(0), kit::driver::SwipeDirection::Up);
    advance(0.5);
    EXPECT_FALSE(mine->isSendViewShown());
    EXPECT_TRUE(mine->grid(0)->selectImageName.empty());
}

class NicknameEditorTest : public MinePageTest {
protected:
    std::shared_ptr<ModifyNameViewController> openEditor()
    {
        sent.clear();
        EXPECT_TRUE(kit::driver::tap(*mine->editButton()));
        advance(1);
        auto stack = std::dynamic_pointer_cast<kit::NavigationController>(presented());
        EXPECT_TRUE(stack);
        auto editor = stack ? std::dynamic_pointer_cast<ModifyNameViewController>(stack->viewControllers().front()) : nullptr;
        EXPECT_TRUE(editor);
        EXPECT_EQ(sentStartingWith("bbs_modify_name"), (Events {{"bbs_modify_name", ""}}));
        return editor;
    }

    // Empties the field the way a user does.
    void clear(kit::TextField& field)
    {
        while (!field.text().empty())
            kit::driver::deleteBackward();
    }

    std::string serverName()
    {
        auto user = server.community().user(LoginModel::shareLoginModel().userInfoModel->userInfoModelId);
        return user ? user->name : "";
    }

    void save(ModifyNameViewController& editor)
    {
        ASSERT_TRUE(kit::driver::tap(*editor.saveButton()));
        advance(1);
        settle();
        advance(1);
    }
};

TEST_F(NicknameEditorTest, ChineseInputIsCountedOnlyOnceCommitted)
{
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    auto& field = *editor->textField();
    EXPECT_EQ(field.text(), mine->nickNameLabel()->text());
    clear(field);
    EXPECT_FALSE(editor->isSaveEnabled()) << "an empty name";
    kit::driver::type("a");
    EXPECT_FALSE(editor->isSaveEnabled()) << "one character";
    clear(field);

    // Letters under composition may run past ten; the rule waits for the commit.
    field.setMarkedText("zhongwenmingzihenchang");
    EXPECT_EQ(field.text(), "zhongwenmingzihenchang");
    EXPECT_FALSE(editor->isSaveEnabled());
    field.insertText("表情达人");
    EXPECT_EQ(field.text(), "表情达人");
    EXPECT_TRUE(editor->isSaveEnabled());

    // Past ten characters the last accepted text comes back; question marks do not count.
    ASSERT_TRUE(kit::driver::type("一二三四五六七"));
    EXPECT_EQ(field.text(), "表情达人");
    ASSERT_TRUE(kit::driver::type("??"));
    EXPECT_EQ(field.text(), "表情达人??");
    ASSERT_TRUE(kit::driver::type("一二三四五六"));
    EXPECT_EQ(field.text(), "表情达人??一二三四五六") << "ten counted, two question marks free";

    clear(field);
    ASSERT_TRUE(kit::driver::type("表情达人??"));
    save(*editor);
    EXPECT_EQ(presented(), nullptr) << "the editor dismissed itself";
    EXPECT_EQ(serverName(), "表情达人??");
    EXPECT_EQ(LoginModel::shareLoginModel().userInfoModel->name, "表情达人??");
    EXPECT_EQ(mine->nickNameLabel()->text(), "表情达人??");
    EXPECT_TRUE(AppSettings::boolValue(SettingsKeys::firstSendBBS));
    EXPECT_DOUBLE_EQ(mine->editButton()->left(), mine->nickNameLabel()->right() + 10);
}

TEST_F(NicknameEditorTest, TheFirstOverLongEditKeepsTheCurrentNameAndShortNamesAreNeverSent)
{
    // A current name of ten characters: one more is over the limit on the very first edit.
    auto record = std::make_shared<UserInfoModel>(*LoginModel::shareLoginModel().userInfoModel);
    record->name = "一二三四五六七八九十";
    LoginModel::shareLoginModel().userInfoModel = record;
    kit::NotificationCenter::defaultCenter().post(Notifications::updateUserInfo);
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(kit::driver::type("多"));
    EXPECT_EQ(editor->textField()->text(), "一二三四五六七八九十");
    EXPECT_TRUE(editor->isSaveEnabled());
    editor->dismissViewControllerAnimated(false);
    advance(1);

    // An editor opened on a one-character name starts with save off, and saving it sends nothing.
    record = std::make_shared<UserInfoModel>(*record);
    record->name = "一";
    LoginModel::shareLoginModel().userInfoModel = record;
    kit::NotificationCenter::defaultCenter().post(Notifications::updateUserInfo);
    editor = openEditor();
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->isSaveEnabled());
    const std::size_t before = server.requestsTo("/api/user/name").size();
    editor->saveAction();
    settle();
    EXPECT_EQ(server.requestsTo("/api/user/name").size(), before);
    EXPECT_EQ(mine->nickNameLabel()->text(), "一");
}

TEST_F(NicknameEditorTest, ARefusedNameShowsTheServersMessageAndTheServersName)
{
    server.community().addUser({987654, "another-device", "已被占用", ""});
    const std::string before = mine->nickNameLabel()->text();
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    clear(*editor->textField());
    ASSERT_TRUE(kit::driver::type("已被占用"));
    ASSERT_TRUE(kit::driver::tap(*editor->saveButton()));
    // Waited for on the real clock: the manual one stands still meanwhile, so the message's
    // second on screen cannot run out before it is looked for, however late the reply comes.
    EXPECT_TRUE(waitFor([&] { return std::ranges::count(huds(), std::string("这个昵称已经有人用了")) > 0; })) << "shown where the user is";
    settle();
    advance(1);
    EXPECT_EQ(mine->nickNameLabel()->text(), before);
    EXPECT_EQ(LoginModel::shareLoginModel().userInfoModel->name, before);
    EXPECT_FALSE(AppSettings::boolValue(SettingsKeys::firstSendBBS));
}

TEST_F(MinePageTest, TheAvatarChangesThroughTheAlbumAndTheSessionKeepsIt)
{
    kit::test::makePhotoLibraryFixture();
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*mine->userAvatarImgView()));
    advance(1);
    EXPECT_EQ(sentStartingWith("bbs_modify_avatar"), (Events {{"bbs_modify_avatar", ""}}));
    auto sheet = std::dynamic_pointer_cast<kit::AlertController>(presented());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "选择相片来源");
    std::vector<std::string> titles;
    for (auto& a : sheet->actions())
        titles.push_back(a->title());
    EXPECT_EQ(titles, (std::vector<std::string> {"现在拍摄", "相册选取", "取消"}));

    // No camera here.
    sheet->pressAction(0);
    advance(1);
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(presented());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "温馨提示");
    EXPECT_EQ(alert->message(), "此设备没有摄像头!");
    alert->pressAction(1);
    advance(1);

    mine->choicePictureAction();
    advance(1);
    sheet = std::dynamic_pointer_cast<kit::AlertController>(presented());
    ASSERT_TRUE(sheet);
    sheet->pressAction(1);
    advance(1);
    auto picker = QPImagePickerController::sharedInstance();
    ASSERT_TRUE(waitFor([&] { return !picker->albumsController()->isLoadingAssetsGroups() && std::dynamic_pointer_cast<QPIPCAssetsController>(picker->topViewController()); }));
    settleGrids();
    auto grid = std::dynamic_pointer_cast<QPIPCAssetsController>(picker->topViewController());
    ASSERT_TRUE(grid && !grid->assets().empty());
    const auto placeholder = mine->userAvatarImgView()->image();
    const long mainThreadReads = kit::PhotoAsset::mainThreadReadCount();
    ASSERT_TRUE(kit::driver::tap(*grid->assets().front()));
    kit::RunLoop::main().runPending();
    advance(1);
    EXPECT_FALSE(picker->isPresented());
    ASSERT_TRUE(waitFor([&] { return mine->userAvatarImgView()->image() != placeholder; }));
    EXPECT_EQ(kit::PhotoAsset::mainThreadReadCount(), mainThreadReads) << "the photo is read and cropped off the main thread";
    auto shown = mine->userAvatarImgView()->image();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), shown->pixelHeight()) << "cropped square";

    ASSERT_TRUE(waitFor([&] { return !LoginModel::shareLoginModel().userInfoModel->avatar.empty(); }));
    const std::string path = LoginModel::shareLoginModel().userInfoModel->avatar;
    auto user = server.community().user(LoginModel::shareLoginModel().userInfoModel->userInfoModelId);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->avatar, path);
    EXPECT_EQ(mine->avatarUrl(), server.pictureBase() + path);
    EXPECT_EQ(mine->userAvatarImgView()->image(), shown) << "no reload of what is on screen";
}

TEST_F(MinePageTest, AFailedAvatarUploadSaysSoAndShowsTheServersAvatarAgain)
{
    const std::string before = mine->avatarUrl();
    server.stop();
    auto picked = kit::Image::make(kit::test::makeBitmap(20, 20, [](int, int) { return 0xFF00FF00u; }), 1);
    mine->didPickAvatar(picked);
    EXPECT_EQ(mine->userAvatarImgView()->image(), picked) << "shown at once";
    ASSERT_TRUE(waitFor([&] { return std::ranges::count(huds(), std::string("上传头像失败：没有网络！")) > 0; }, 20));
    EXPECT_NE(mine->userAvatarImgView()->image(), picked);
    EXPECT_EQ(mine->avatarUrl(), before);
}
