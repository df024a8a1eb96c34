/*
 * Checks how pictures get their content keys and how they are saved, listed, copied, loaded and
 * deleted in named folders under the documents folder. Each test that touches disk or background
 * work starts from a temporary home. Synchronous calls are checked by their return value and the
 * bytes on disk; asynchronous ones answer on the main thread, so a test has to keep the main run
 * loop turning until the answer is in. The key tests also read process-wide counters and the
 * shared pixel budget, which is why they compare against a count taken just before.
 */
#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/PngCodec.h"
#include "Main/Store/CollectionModel.h"
#include "Main/Store/PictureKey.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <regex>

using namespace mirel;
using namespace kit::test;
namespace fs = std::filesystem;

namespace {

// The folder goes through char8_t because the tests use a Chinese folder name, whose UTF-8 bytes
// must be read as UTF-8 on every platform. The name is joined as it stands: it may hold a subpath
// such as sub/inner.png, and an empty one gives the folder itself.
fs::path documentsFile(const std::string& folder, const std::string& name)
{
    return kit::Paths::documents() / fs::path(std::u8string(folder.begin(), folder.end())) / name;
}

// An opaque gradient whose values stay within their bytes: x * 30 reaches 210 and y * 40 reaches
// 200, so pixel (7, 5) is 0xFFD200C8. A key pinned below is worked out from these pixels, so
// changing the size or the formula breaks it.
kit::ImagePtr stillPicture()
{
    return kit::Image::make(makeBitmap(8, 6, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 30) << 16 | static_cast<std::uint32_t>(y * 40); }));
}

kit::ImagePtr animatedPicture()
{
    return kit::Image::makeAnimated({makeBitmap(6, 6, [](int, int) { return 0xFFFF0000u; }), makeBitmap(6, 6, [](int, int) { return 0xFF00FF00u; }),
                                        makeBitmap(6, 6, [](int, int) { return 0xFF0000FFu; })},
        {0.1, 0.3, 0.2}, 1.0, 5);
}

// Success starts false, so only a completion that reports success can set it; called tells an
// answer of failure from no answer yet.
struct SaveOutcome {
    bool called = false, success = false;
    std::string error;
};

// Turns a save that answers later into a plain return value: start gets a completion that records
// its arguments, and the main loop runs until it has been heard. The completion holds the local
// outcome by reference, so it belongs to this call alone.
SaveOutcome waitForSave(const std::function<void(CollectionModel::SaveBlock)>& start)
{
    SaveOutcome outcome;
    start([&](bool success, const std::string& error) {
        EXPECT_TRUE(kit::RunLoop::main().isMainThread());
        EXPECT_FALSE(outcome.called) << "called twice";
        outcome = {true, success, error};
    });
    // The completion is delivered on this very thread, so the loop must be run here; merely
    // blocking would keep the answer from arriving.
    kit::RunLoop::main().runUntil([&] { return outcome.called; });
    return outcome;
}

} // namespace

// The text is lower-case hex in groups of four bytes with one space between groups, inside angle
// brackets and followed by _share. The cases step across the group edge: 4 bytes fill one group, 8
// fill two with no trailing space, and a 9th starts a third.
TEST(PictureKeyTest, HexTextOfTheJpegBytes)
{
    // Bytes are built with an explicit length because the longer cases contain a zero byte, at
    // which a plain C string would end.
    struct Case {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"", "<>_share"},
        {std::string("\xff\xd8\xff", 3), "<ffd8ff>_share"},
        {std::string("\xff\xd8\xff\xe0", 4), "<ffd8ffe0>_share"},
        {std::string("\xff\xd8\xff\xe0\x00\x10\x4a\x46", 8), "<ffd8ffe0 00104a46>_share"},
        {std::string("\xff\xd8\xff\xe0\x00\x10\x4a\x46\x49", 9), "<ffd8ffe0 00104a46 49>_share"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureKey::shareText(c.bytes), c.text);
}

// A key is 32 upper-case hex digits taken from the picture's content, with the caller's ending
// appended. The digits do not depend on the ending, so one picture's .gif and .png keys share
// their first 32 characters.
TEST(PictureKeyTest, KeysAreStableAndDifferOnlyInTheirEnding)
{
    auto picture = stillPicture();
    const std::string gifKey = CollectionModel::generateFileNameForImage(picture);
    EXPECT_TRUE(std::regex_match(gifKey, std::regex("[0-9A-F]{32}\\.gif"))) << gifKey;
    EXPECT_EQ(CollectionModel::generateFileNameForImage(picture), gifKey);
    // The same pixels in another picture object give the same key.
    EXPECT_EQ(CollectionModel::generateFileNameForImage(kit::Image::make(picture->bitmap(), 2.0)), gifKey);
    const std::string pngKey = PictureKey::make(picture, ".png");
    EXPECT_EQ(pngKey.substr(0, 32), gifKey.substr(0, 32));
    EXPECT_EQ(pngKey.substr(32), ".png");
    // Pinned: this key is what a device stores for this picture.
    EXPECT_EQ(gifKey, "3B2CBFFF9218FDF3032216B5A3594919.gif");
    EXPECT_NE(CollectionModel::generateFileNameForImage(animatedPicture()), gifKey);
    // No picture gives an empty name, without even the ending; the save functions refuse an empty
    // name, as a later test shows.
    EXPECT_EQ(CollectionModel::generateFileNameForImage(nullptr), "");
}

// A key is heard by every caller holding its Wait; once no caller holds one, its work stops where
// it is and nothing of it is kept (a later ask works it out afresh); a caller asking again while
// the stopped work hands back is served by the work started again. Keys never take every worker.
TEST(PictureKeyTest, AKeyNobodyWaitsForStopsAndOneAskedAgainIsMade)
{
    TemporaryHome home;
    const std::string photo = *kit::JpegCodec::encode(makeBitmap(640, 480, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x % 256) << 8 | static_cast<std::uint32_t>(y % 256); }), 90);
    // Each call copies the bytes into a buffer of its own and uses the same address, so two files
    // can be matched by their content but not by their buffer.
    auto fileOf = [](const std::string& bytes) { return kit::PictureFile {std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), "http://h/p"}; };
    // Made synchronously from the unpadded photo; both rounds below must arrive at this same key.
    const std::string key = PictureKey::make(fileOf(photo), ".gif");
    ASSERT_FALSE(key.empty());
    auto& budget = kit::PixelBudget::shared();
    for (const bool askedAgainWhileStopping : {false, true}) {
        SCOPED_TRACE(askedAgainWhileStopping);
        // New bytes of a new picture each round (the memo by content would answer the same ones).
        const std::string bytes = photo + std::string(askedAgainWhileStopping ? 2 : 1, '\0');
        // The zero bytes added come after the end of the JPEG data, so the file decodes to the
        // same pixels and must get the same key, while its content is new to the memo.
        const kit::PictureFile file = fileOf(bytes);
        std::vector<std::string> first, second;
        {
            // The budget is full: the work cannot get past its first charge until it is let go.
            kit::PixelBudget::Charge full = budget.acquire(budget.capacity());
            PictureKey::Wait wait = PictureKey::makeAsync(file, ".gif", [&](const std::string& k) { first.push_back(k); });
            ASSERT_TRUE(wait);
            // The only Wait is dropped while the full charge is still held, so the work is
            // abandoned before it can pass its first charge. The charge is returned at the closing
            // brace; in the other order the work could run on to a key.
            wait.reset();
        }
        kit::waitForGlobalQueueIdle(); // the work has stopped; its end is not yet heard on the main thread
        // Read once the stopped work is idle. Had that work kept a key, the later ask would be
        // answered from the memo and the count would stay here instead of rising by one.
        const long made = PictureKey::madeCount();
        PictureKey::Wait again;
        // This round asks before the main loop has run, so the end of the stopped work is still
        // waiting to be heard when the same key is wanted again.
        if (askedAgainWhileStopping)
            again = PictureKey::makeAsync(file, ".gif", [&](const std::string& k) { second.push_back(k); });
        // The first run hears the stopped work's end, which may start the work again; the wait
        // lets that work finish, and the second run delivers what it posted.
        kit::RunLoop::main().runPending();
        kit::waitForGlobalQueueIdle();
        kit::RunLoop::main().runPending();
        EXPECT_EQ(first, std::vector<std::string> {}) << "a caller that let go hears nothing";
        if (!askedAgainWhileStopping) {
            EXPECT_FALSE(PictureKey::knownKey(file, ".gif")) << "nothing kept of the stopped work";
            // In the other round the end has already been heard, so this ask starts from nothing.
            again = PictureKey::makeAsync(file, ".gif", [&](const std::string& k) { second.push_back(k); });
        }
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !second.empty(); }, 30));
        EXPECT_EQ(second, std::vector<std::string> {key}) << "the whole key, made afresh";
        EXPECT_EQ(PictureKey::madeCount(), made + 1) << "the stopped work left no key behind";
        EXPECT_EQ(PictureKey::knownKey(file, ".gif"), key);
        // Stopped and finished work alike must give back their charges, or the next round could
        // not take the whole capacity.
        EXPECT_EQ(budget.inUse(), 0u);
    }
}

// A file's key is the key of the picture decoded whole from it (a GIF's by its first frame), never
// of a smaller stand-in a view showed; memoised per bytes, worked out off the main thread; a file
// that is not a picture has none.
TEST(PictureKeyTest, AFilesKeyIsThePictureDecodedWholeNotAStandIn)
{
    TemporaryHome home;
    const std::string photo = *kit::JpegCodec::encode(makeBitmap(900, 600, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x % 256) << 8 | static_cast<std::uint32_t>(y % 256); }), 90);
    const std::string clip = ordinaryGif(480, 480, 0xFF0000, 0x0000FF, 30);
    const std::string png = *kit::PngCodec::encode(makeBitmap(600, 400, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>((x * y) % 256) << 16; }));
    for (const std::string& bytes : {photo, clip, png}) {
        const kit::PictureFile file {std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), "http://h/p"};
        auto whole = kit::ImageDecoder::decode(bytes);
        ASSERT_TRUE(whole) << whole.error();
        const std::string key = PictureKey::make(file, ".gif");
        // Keying the file and keying the picture decoded from it must agree, so a key found either
        // way names the same stored file.
        EXPECT_EQ(key, PictureKey::make(*whole, ".gif"));
        auto standIn = kit::ImageDecoder::decodeForView(bytes, 2, 170, kit::ImageDecoder::Fit::Fill);
        ASSERT_TRUE(standIn);
        EXPECT_NE(key, PictureKey::make(*standIn, ".gif")) << "a stand-in keys otherwise: it must never be keyed";

        // Taken after the synchronous calls above, which have already keyed this content; the two
        // asynchronous asks must therefore add nothing to either count.
        const long made = PictureKey::madeCount(), onMain = PictureKey::madeOnMainThreadCount();
        std::vector<std::string> heard;
        // Both Waits are kept to the end of the round, since a caller that lets go of its Wait is
        // not called. Two asks for one key must give two answers.
        const PictureKey::Wait first = PictureKey::makeAsync(file, ".gif", [&](const std::string& k) { heard.push_back(k); });
        const PictureKey::Wait second = PictureKey::makeAsync(file, ".gif", [&](const std::string& k) { heard.push_back(k); });
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return heard.size() == 2; }, 10));
        EXPECT_EQ(heard, (std::vector<std::string> {key, key}));
        EXPECT_EQ(PictureKey::madeCount(), made) << "the same content was keyed already: once per file";
        EXPECT_EQ(PictureKey::madeOnMainThreadCount(), onMain);
        EXPECT_EQ(PictureKey::knownKey(file, ".gif"), key);
    }
    // Bytes that do not decode and a file holding no bytes both give an empty key, not a key of
    // the raw bytes.
    const std::string junk = "not a picture";
    EXPECT_EQ(PictureKey::make(kit::PictureFile {std::make_shared<const std::vector<std::uint8_t>>(junk.begin(), junk.end()), ""}, ".gif"), "");
    EXPECT_EQ(PictureKey::make(kit::PictureFile {}, ".gif"), "");
}

TEST(CollectionModelTest, SavesDataOnlyWhereAllowed)
{
    TemporaryHome home;
    // Having no data is a failure, yet the folder is made all the same, as the next two checks
    // show.
    EXPECT_FALSE(CollectionModel::savePublishImgDataToLocation(std::nullopt, "a.png", "publish"));
    EXPECT_FALSE(fs::exists(documentsFile("publish", "a.png")));
    EXPECT_TRUE(fs::is_directory(documentsFile("publish", "")));
    EXPECT_TRUE(CollectionModel::savePublishImgDataToLocation(std::string("one"), "a.png", "publish"));
    // The plain save never replaces a file: the name is taken, so it answers NO and the first
    // content stays.
    EXPECT_FALSE(CollectionModel::savePublishImgDataToLocation(std::string("two"), "a.png", "publish"));
    EXPECT_EQ(kit::readFile(documentsFile("publish", "a.png")), "one");
    // The keyboard form differs in just this: it writes over a name already there.
    EXPECT_TRUE(CollectionModel::savePublishImgDataToLocationForKeyBoard(std::string("two"), "a.png", "publish"));
    EXPECT_EQ(kit::readFile(documentsFile("publish", "a.png")), "two");
    EXPECT_FALSE(CollectionModel::savePublishImgDataToLocationForKeyBoard(std::nullopt, "a.png", "publish"));

    // Names that would leave their folder are refused everywhere, and nothing is written.
    const std::string badNames[] = {"", ".", "..", "../x.png", "a/b.png", std::string("a\0b.png", 7)};
    // Each bad name is tried both as a file and as a folder. The last one is given its length of 7
    // to keep its zero byte; a C path call would stop there and see only "a".
    for (const auto& bad : badNames) {
        EXPECT_FALSE(CollectionModel::savePublishImgDataToLocation(std::string("x"), bad, "publish")) << bad;
        EXPECT_FALSE(CollectionModel::savePublishImgDataToLocation(std::string("x"), "ok.png", bad)) << bad;
        EXPECT_FALSE(CollectionModel::savePublishImgDataToLocationForKeyBoard(std::string("x"), bad, "publish")) << bad;
        EXPECT_FALSE(CollectionModel::copyImageData(bad, "publish")) << bad;
        EXPECT_FALSE(CollectionModel::copyImageData("a.png", bad)) << bad;
        EXPECT_EQ(CollectionModel::getLocationImage(bad, "publish"), nullptr) << bad;
        EXPECT_TRUE(CollectionModel::getImageFileNameListSortWithModificaitonForDirName(bad).empty()) << bad;
        // Deleting returns nothing, so its refusal shows in what survives: an empty name or "."
        // would stand for the publish folder itself, and a.png is looked for after the loop.
        CollectionModel::deletePublishImgFromLocation(bad, "publish");
        EXPECT_FALSE(waitForSave([&](auto done) { CollectionModel::savePublishImgToLocation(stillPicture(), bad, "publish", done); }).success) << bad;
        EXPECT_FALSE(waitForSave([&](auto done) { CollectionModel::savePublishImgDataToLocationForKeyBoard(std::string("x"), "ok.png", bad, done); }).success);
    }
    // As a file name, ../x.png would land in the documents folder, and as a folder name one level
    // above that, so both places are checked.
    EXPECT_FALSE(fs::exists(kit::Paths::home() / "x.png"));
    EXPECT_FALSE(fs::exists(kit::Paths::documents() / "x.png"));
    EXPECT_TRUE(fs::exists(documentsFile("publish", "a.png")));
    EXPECT_EQ(CollectionModel::getImageFileNameListSortWithModificaitonForDirName("publish"), (std::vector<std::string>{"a.png"}));
}

TEST(CollectionModelTest, ListsNewestFirstAtAnyDepth)
{
    TemporaryHome home;
    // A folder that does not exist lists as empty.
    EXPECT_TRUE(CollectionModel::getImageFileNameListSortWithModificaitonForDirName("publish").empty());
    // One moment serves all the entries, so their ages differ by exactly the seconds given and not
    // by how long the writes take.
    const auto now = fs::file_time_type::clock::now();
    struct Entry {
        const char* path;
        int ageSeconds;
    } entries[] = {{"old.png", 300}, {"new.gif", 10}, {"sub/inner.png", 100}};
    for (const auto& e : entries) {
        auto file = documentsFile("publish", e.path);
        ASSERT_TRUE(kit::writeFileAtomically(file, "x"));
        fs::last_write_time(file, now - std::chrono::seconds(e.ageSeconds));
    }
    // Set after the loop because writing inner.png into the folder changes the folder's own time.
    // Ages are then 10, 100, 200 and 300 seconds, which gives the order expected below; the
    // subfolder is listed as an entry beside its content, with paths relative to the folder asked
    // for.
    fs::last_write_time(documentsFile("publish", "sub"), now - std::chrono::seconds(200));
    EXPECT_EQ(CollectionModel::getImageFileNameListSortWithModificaitonForDirName("publish"),
        (std::vector<std::string>{"new.gif", "sub/inner.png", "sub", "old.png"}));
    CollectionModel::deletePublishImgFromLocation("old.png", "publish");
    // A name that is not there is passed over quietly.
    CollectionModel::deletePublishImgFromLocation("never.png", "publish");
    EXPECT_FALSE(fs::exists(documentsFile("publish", "old.png")));
}

TEST(CollectionModelTest, CopiesFromTheRecentThenThePublishFolder)
{
    TemporaryHome home;
    ASSERT_TRUE(CollectionModel::savePublishImgDataToLocation(std::string("recent"), "r.gif", "最近使用"));
    ASSERT_TRUE(CollectionModel::savePublishImgDataToLocation(std::string("published"), "p.png", "publish"));
    // The same name with different content in both folders, so the copy shows which folder is
    // looked in first.
    ASSERT_TRUE(CollectionModel::savePublishImgDataToLocation(std::string("recent copy"), "both.gif", "最近使用"));
    ASSERT_TRUE(CollectionModel::savePublishImgDataToLocation(std::string("publish copy"), "both.gif", "publish"));

    EXPECT_TRUE(CollectionModel::copyImageData("r.gif", "favs"));
    EXPECT_TRUE(CollectionModel::copyImageData("p.png", "favs"));
    EXPECT_TRUE(CollectionModel::copyImageData("both.gif", "favs"));
    EXPECT_EQ(kit::readFile(documentsFile("favs", "r.gif")), "recent");
    EXPECT_EQ(kit::readFile(documentsFile("favs", "p.png")), "published");
    EXPECT_EQ(kit::readFile(documentsFile("favs", "both.gif")), "recent copy");

    // The source is changed first, so a copy that replaced the file in favs would show as
    // "changed".
    ASSERT_TRUE(CollectionModel::savePublishImgDataToLocationForKeyBoard(std::string("changed"), "r.gif", "最近使用"));
    EXPECT_FALSE(CollectionModel::copyImageData("r.gif", "favs")); // already there: left untouched
    EXPECT_EQ(kit::readFile(documentsFile("favs", "r.gif")), "recent");
    EXPECT_FALSE(CollectionModel::copyImageData("nowhere.gif", "favs"));
    // A source that cannot be read as a file fails without leaving anything behind.
    fs::create_directories(documentsFile("最近使用", "dir.gif"));
    // A folder bearing a picture's name is found in the recent folder but has no bytes to copy.
    EXPECT_FALSE(CollectionModel::copyImageData("dir.gif", "favs"));
    EXPECT_FALSE(fs::exists(documentsFile("favs", "dir.gif")));
    // Just r.gif, p.png and both.gif: the failed copies left no partial or temporary file.
    EXPECT_EQ(CollectionModel::getImageFileNameListSortWithModificaitonForDirName("favs").size(), 3u);
}

TEST(CollectionModelTest, SavesPicturesInTheBackgroundAsPngOrLoopingGif)
{
    TemporaryHome home;
    auto still = waitForSave([](auto done) { CollectionModel::savePublishImgToLocation(stillPicture(), "s.png", "publish", done); });
    EXPECT_TRUE(still.success) << still.error;
    auto stillBytes = kit::readFile(documentsFile("publish", "s.png"));
    ASSERT_TRUE(stillBytes);
    // The format is read from the bytes themselves, as the name alone proves nothing about them.
    EXPECT_EQ(kit::ImageDecoder::formatOf(*stillBytes), kit::ImageFormat::Png);

    auto animated = waitForSave([](auto done) { CollectionModel::savePublishImgToLocation(animatedPicture(), "a.gif", "publish", done); });
    EXPECT_TRUE(animated.success);
    auto gif = kit::GifDecoder::decode(*kit::readFile(documentsFile("publish", "a.gif")));
    ASSERT_TRUE(gif);
    EXPECT_EQ((*gif)->frames().size(), 3u);
    EXPECT_EQ((*gif)->loopCount(), 0); // loops forever, whatever the picture said
    // The total time is kept but shared evenly: 0.1 + 0.3 + 0.2 is 0.6, over three frames 0.2
    // each.
    EXPECT_EQ((*gif)->delays(), (std::vector<double>{0.2, 0.2, 0.2}));

    // A name already in the folder: nothing is written and the completion hears YES.
    auto again = waitForSave([](auto done) { CollectionModel::savePublishImgToLocation(animatedPicture(), "s.png", "publish", done); });
    // Unlike the synchronous data save, which answers NO for a name already taken, the picture
    // save reports success and leaves the file alone.
    EXPECT_TRUE(again.called && again.success);
    EXPECT_EQ(kit::readFile(documentsFile("publish", "s.png")), stillBytes);
    auto replaced = waitForSave([](auto done) { CollectionModel::savePublishImgToLocationForKeyBoard(animatedPicture(), "s.png", "publish", done); });
    EXPECT_TRUE(replaced.success);
    // What is written depends on the picture and not on the name: an animated picture is stored as
    // a GIF even under s.png.
    EXPECT_EQ(kit::ImageDecoder::formatOf(*kit::readFile(documentsFile("publish", "s.png"))), kit::ImageFormat::Gif);

    // With no picture or no data the completion hears a failure, and no empty file is left under
    // the name.
    auto noPicture = waitForSave([](auto done) { CollectionModel::savePublishImgToLocationForKeyBoard(nullptr, "n.png", "publish", done); });
    EXPECT_FALSE(noPicture.success);
    EXPECT_FALSE(fs::exists(documentsFile("publish", "n.png")));
    auto data = waitForSave([](auto done) { CollectionModel::savePublishImgDataToLocationForKeyBoard(std::string("raw"), "d.bin", "publish", done); });
    EXPECT_TRUE(data.success);
    auto noData = waitForSave([](auto done) { CollectionModel::savePublishImgDataToLocationForKeyBoard(std::nullopt, "e.bin", "publish", done); });
    EXPECT_FALSE(noData.success);
    EXPECT_FALSE(fs::exists(documentsFile("publish", "e.bin")));
}

TEST(CollectionModelTest, LoadsPicturesBackOrNone)
{
    TemporaryHome home;
    auto saved = waitForSave([](auto done) { CollectionModel::savePublishImgToLocation(stillPicture(), "s.png", "publish", done); });
    ASSERT_TRUE(saved.success);
    // The data save does not look at what it stores, which makes it the way to put an undecodable
    // file in place.
    ASSERT_TRUE(CollectionModel::savePublishImgDataToLocation(std::string("not a picture"), "bad.png", "publish"));
    auto loaded = CollectionModel::getLocationImage("s.png", "publish");
    ASSERT_TRUE(loaded);
    // PNG loses nothing, so the picture must come back with each channel exact.
    EXPECT_EQ(maxChannelDifference(loaded->bitmap(), stillPicture()->bitmap()), 0);
    EXPECT_EQ(CollectionModel::getLocationImage("missing.png", "publish"), nullptr);
    // A file that does not decode answers like a missing one, with no picture.
    EXPECT_EQ(CollectionModel::getLocationImage("bad.png", "publish"), nullptr);

    // The asynchronous load must agree with the synchronous one, and a name leading out of the
    // folder finds nothing.
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"s.png", true}, {"missing.png", false}, {"bad.png", false}, {"../s.png", false}};
    for (const auto& c : cases) {
        // Kept apart from the image because no picture is a valid answer: a null image cannot say
        // whether the completion has run.
        bool called = false;
        kit::ImagePtr image;
        CollectionModel::getLocationImage(c.name, "publish", [&](kit::ImagePtr i) {
            EXPECT_TRUE(kit::RunLoop::main().isMainThread());
            called = true;
            image = std::move(i);
        });
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return called; })) << c.name;
        EXPECT_EQ(image != nullptr, c.found) << c.name;
    }
}

TEST(CollectionModelTest, PhotoAlbumSaveReportsItsOutcome)
{
    TemporaryHome home;
    // Three states are needed: empty until the completion runs, then its yes or no. The waits
    // below end on having a value, so a failure ends them too.
    std::optional<bool> outcome;
    CollectionModel::imageSaveToPhotoAlbum(stillPicture(), [&](bool ok) { outcome = ok; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(&CollectionModel::defaultAssetsLibrary(), &kit::PhotoLibrary::shared());
    // One save, one entry in the album folder of this test's own home.
    EXPECT_EQ(std::distance(fs::directory_iterator(kit::PhotoLibrary::shared().savedPhotosAlbumPath()), fs::directory_iterator()), 1);

    // Without the reset the next wait would end at once on the first save's answer.
    outcome.reset();
    CollectionModel::imageSaveToPhotoAlbum(nullptr, [&](bool ok) { outcome = ok; });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    CollectionModel::imageSaveToPhotoAlbum(stillPicture()); // no completion: fine too
    // With no completion there is nothing to wait on, so the background work is let finish and
    // whatever it posted to the main loop is run before the temporary home goes away.
    kit::waitForGlobalQueueIdle();
    kit::RunLoop::main().runPending();
}
