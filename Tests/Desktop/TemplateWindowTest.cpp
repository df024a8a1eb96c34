#include "Desktop/DesktopSession.h"
#include "Kit/Core/Files.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Main/Store/SQLiteManager.h"
#include "Server/Community.h"
#include "Server/SampleServer.h"
#include "Server/TemplateCatalog.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kit;
using kit::test::DesktopSession;

namespace {

std::vector<std::filesystem::path> albumFiles()
{
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(PhotoLibrary::shared().savedPhotosAlbumPath(), ec))
        if (e.is_regular_file())
            out.push_back(e.path());
    return out;
}

std::size_t madeRows()
{
    auto rows = mirel::SQLiteManager::shareSQLiteManager().findAllMadeManager();
    return rows ? rows->size() : 0;
}

// Polls a condition every 100 ms for up to `seconds`.
bool eventually(const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

} // namespace

// The road a user takes in the real window: the "制图" tab, a template of the home grid, a
// caption typed with the keyboard, save; the made picture then lies in the app's image cache,
// in the made list and in the photo album folder of the app's home.
TEST(TemplateWindowTest, TemplateCaptionSaveLandsInCacheMadeListAndAlbum)
{
    if (auto missing = DesktopSession::missingTool())
        GTEST_SKIP() << *missing;

    test::TemporaryHome home; // the test reads the app's files through the same home
    mirel::server::SampleServer server;
    ASSERT_GT(server.start(0), 0);

    // The first still template of the home grid's first page, and where its cell stands: three
    // to a row under the 91-point header and the 12-point inset, 15 points from the sides.
    auto page = server.community().catalog().recommend(0);
    std::size_t index = 0;
    while (index < page["templates"].size() && page["templates"][index].value("is_gif", 0) != 0)
        ++index;
    ASSERT_LT(index, page["templates"].size());
    ASSERT_LT(index, 12u) << "the cell is on the first screen";
    const double W = 375, side = (W - 62) / 3, gap = (W - 30 - 3 * side) / 2;
    const double cellX = 15 + (index % 3) * (side + gap) + side / 2;
    const double cellY = 64 + 91 + 12 + (index / 3) * (side + 15 + 1) + side / 2;

    DesktopSession session(home.path(), server.apiBase(), "desktop-template-road.png");
    ASSERT_TRUE(session.ok()) << session.error();
    const Color pageGrey = Color::rgb255(245, 245, 245), green = Color::rgb255(65, 190, 115);
    auto isGreen = [&](const Color& c) { return DesktopSession::near(c, green); };
    auto notGreen = [&](const Color& c) { return !DesktopSession::near(c, green); };

    // "制图", the third item of the tab bar: its header's green title mark shows, then the
    // template's cell once the first page is in.
    ASSERT_TRUE(session.waitForColour(5, 40, green, 30)) << "the app is up";
    ASSERT_TRUE(session.click(2.5 * 75, 667 - 30));
    ASSERT_TRUE(session.waitForColour(16.5, 64 + 84, green, 20)) << "the home page's title mark";
    ASSERT_TRUE(session.waitForColour(cellX, cellY, [&](const Color& c) { return !DesktopSession::near(c, pageGrey); }, 30))
        << "the template's cell; screenshot " << session.screenshot;

    // The template opens the caption maker over the home page.
    ASSERT_TRUE(session.click(cellX, cellY));
    ASSERT_TRUE(session.waitForColour(16.5, 64 + 84, notGreen, 20)) << "the maker covers the home page";
    // The push has ended when two screenshots apart agree.
    ASSERT_TRUE(eventually([&] {
        auto a = session.colourAt(16.5, 64 + 84);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto b = session.colourAt(16.5, 64 + 84);
        return a && b && DesktopSession::near(*a, *b, 0) && !isGreen(*a);
    }, 20));

    // The caption: the bar's clear button empties the template's own text and focuses the
    // field; then the keyboard types.
    ASSERT_TRUE(session.click(W - 45 + 10, 64 + W + 16 + 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // no assertion: the keyboard's slide
    ASSERT_TRUE(session.type("hello mirel"));

    // Save ("保存" at the bar's right). The maker saves once its template picture is in; until
    // then a tap only says so, so the tap is repeated until the made list has the picture.
    const std::size_t albumBefore = albumFiles().size();
    bool saved = false;
    for (int attempt = 0; attempt < 6 && !saved; ++attempt) {
        ASSERT_TRUE(session.click(W - 16 - 14, 20 + 22));
        saved = eventually([] { return madeRows() > 0; }, 10);
    }
    ASSERT_TRUE(saved) << "no made picture; screenshot " << session.screenshot << "\n" << session.app->output();

    // The made list's row names the picture; the image cache holds it under that key; the album
    // folder gets the same bytes.
    auto rows = mirel::SQLiteManager::shareSQLiteManager().findAllMadeManager();
    ASSERT_TRUE(rows && rows->size() == 1);
    const std::string key = rows->front()->imageName;
    ASSERT_FALSE(key.empty());
    std::optional<std::vector<std::uint8_t>> cached;
    ASSERT_TRUE(eventually([&] { return (cached = ImageCache::shared().bytesFromDisk(key)).has_value(); }, 10))
        << "in the image cache: " << ImageCache::shared().diskPathForKey(key);
    auto made = PngCodec::decode(std::string(cached->begin(), cached->end()));
    ASSERT_TRUE(made) << "the made picture is a PNG";
    const auto madeCopy = session.screenshot.parent_path() / "desktop-template-made.png";
    kit::writeFileAtomically(madeCopy, std::string(cached->begin(), cached->end()));
    std::printf("made picture: %s\n", madeCopy.c_str());
    EXPECT_EQ((*made)->pixelWidth(), 750) << "the picture view's width at the window's scale";
    ASSERT_TRUE(eventually([&] { return albumFiles().size() == albumBefore + 1; }, 10)) << "in the album folder";
    bool sameBytes = false;
    for (const auto& file : albumFiles())
        if (auto bytes = kit::readFile(file); bytes && *bytes == std::string(cached->begin(), cached->end()))
            sameBytes = true;
    EXPECT_TRUE(sameBytes) << "the album holds the made picture";
}
