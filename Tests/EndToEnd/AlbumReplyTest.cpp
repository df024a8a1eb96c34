#include "EndToEnd/LaunchFixture.h"

#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Duel/AllContentTableView.h"
#include "Main/Duel/DuelDetailViewController.h"
#include "Main/Duel/DuelViewController.h"
#include "Main/Model/PostListModel.h"
#include "Main/Picker/QPIPCAssetsController.h"
#include "Main/Picker/QPIPCGridItem.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Server/CommunityData.h"
#include "Support/PhotoLibraryFixture.h"
#include "Support/PictureSupport.h"

#include <cstdlib>

using namespace mirel;
using namespace mirel::test;

class AlbumReplyTest : public LaunchFixture {};

// A thread reply of three album photos, picked in an order of the user's own, goes from the
// square through the thread's composer and the album to the sample server, which holds the
// photos in the order picked.
TEST_F(AlbumReplyTest, ThreeAlbumPhotosReachTheServerInTheOrderPicked)
{
    kit::test::makePhotoLibraryFixture(); // the first album: a PNG, a JPEG and a GIF, each of one colour
    AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
    AppSettings::setBool(SettingsKeys::firstSendBBS, true); // the nickname was asked about before
    launchAndSignIn();

    // The first duel thread on the square, opened by a tap on its row.
    auto square = std::dynamic_pointer_cast<DuelViewController>(shell()->navigationControllerAt(0)->topViewController());
    ASSERT_TRUE(square);
    auto& table = *square->allContentTableView();
    std::optional<std::size_t> row;
    ASSERT_TRUE(waitFor([&] {
        advance(0.1);
        for (std::size_t s = 0; s < static_cast<kit::TableView&>(table).numberOfSections() && !row; ++s)
            if (auto post = table.postAt(s); post && post->type == 1)
                row = s;
        return row.has_value();
    }, 20)) << static_cast<kit::TableView&>(table).numberOfSections();
    const std::int64_t topic = table.postAt(*row)->postListModelId;
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        board.ensureUser(server.community().userForTicket(*LoginModel::storedTicket())->id).followedThemes.insert(board.posts.at(topic).themeId);
    }
    const std::size_t before = [&] {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        return board.posts.at(topic).comments.size();
    }();
    table.scrollToRowAtIndexPath(kit::IndexPath::forRow(0, *row), kit::TableViewScrollPosition::Top, false);
    kit::Window::layoutAllWindows();
    auto cell = static_cast<kit::TableView&>(table).cellForRowAtIndexPath(kit::IndexPath::forRow(0, *row));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(kit::driver::tap(*cell));
    advance(1);
    auto thread = std::dynamic_pointer_cast<DuelDetailViewController>(shell()->navigationControllerAt(0)->topViewController());
    ASSERT_TRUE(thread);
    ASSERT_TRUE(waitFor([&] { return thread->composer() != nullptr; }));
    advance(1);
    ReplyComposer& composer = *thread->composer();

    // The picture field opens the panel; its add tile opens the album's first grid.
    ASSERT_TRUE(kit::driver::tap(*composer.leftImgView()));
    advance(1);
    composer.addLocalPhotoDone(); // the add tile's own report (the tile sits in the panel's turned table)
    advance(1);
    auto picker = QPImagePickerController::sharedInstance();
    ASSERT_TRUE(picker->isPresented());
    std::shared_ptr<QPIPCAssetsController> grid;
    ASSERT_TRUE(waitFor([&] {
        advance(0.1);
        grid = std::dynamic_pointer_cast<QPIPCAssetsController>(picker->topViewController());
        return grid && grid->isLoaded() && grid->assets().size() == 3;
    }));
    kit::Window::layoutAllWindows();
    // Ticked in the order GIF, PNG, JPEG.
    const auto& tiles = grid->assets();
    std::vector<std::uint32_t> colours;
    for (std::size_t i : {2u, 0u, 1u}) {
        ASSERT_TRUE(kit::driver::tap(*tiles[i])) << i;
        kit::RunLoop::main().runPending();
        auto picture = kit::ImageDecoder::decode(*tiles[i]->asset()->bytes());
        ASSERT_TRUE(picture && *picture);
        colours.push_back(kit::test::pixelAt((*picture)->bitmap(), 5, 5));
    }
    ASSERT_TRUE(kit::driver::tap(*grid->doneButton()));
    ASSERT_TRUE(waitFor([&] {
        advance(0.1);
        return composer.postImageArrays().size() == 3 && !composer.isPreparingPick();
    }, 20));

    // "发送" on the raised bar.
    ASSERT_FALSE(composer.sendButton()->isHidden());
    ASSERT_TRUE(kit::driver::tap(*composer.sendButton()));
    ASSERT_TRUE(waitFor([&] {
        advance(0.1);
        return !composer.isSending();
    }, 30));

    auto& board = server.community().board();
    std::scoped_lock lock(board.mutex());
    const auto& ids = board.posts.at(topic).comments;
    ASSERT_EQ(ids.size(), before + 1);
    const auto& pics = board.comments.at(ids.back()).pics;
    ASSERT_EQ(pics.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto stored = server.community().picture(pics[i]);
        ASSERT_TRUE(stored) << pics[i];
        auto picture = kit::ImageDecoder::decode(stored->bytes);
        ASSERT_TRUE(picture && *picture) << pics[i];
        const std::uint32_t got = kit::test::pixelAt((*picture)->bitmap(), 5, 5);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((colours[i] >> shift) & 0xFF), 24) << i << " " << std::hex << got;
    }
}
