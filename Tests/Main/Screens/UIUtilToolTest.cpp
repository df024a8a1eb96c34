/*
 * Checks the static helpers of UIUtilTool: relative and calendar time texts, link markup, picture
 * type detection, font fitting, toasts, the publish folder and the photo album. The fixture pins
 * the time zone and TearDown puts it back together with the real clock. Time-dependent tests set a
 * manual clock first, because the helpers take just the moment to describe and read the present
 * from kit::Clock. Toasts and album answers arrive through the main run loop, so those tests drive
 * the loop before they look at the result.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Store/CollectionModel.h"
#include "Main/Support/UIUtilTool.h"
#include "Support/PhotoLibraryFixture.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

using namespace mirel;

namespace {

// Seconds since 1970 of a moment on the wall clock of the time zone the test sets.
std::int64_t at(int year, int month, int day, int hour, int minute)
{
    // tm counts years from 1900 and months from 0, so June 2016 goes in as 116 and 5. mktime reads
    // the fields in the zone now in force, so call this after SetUp has set TZ, as the case table
    // inside the test body does.
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // A negative value lets mktime work out daylight saving itself; zero would claim standard
    // time.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

} // namespace

class UIUtilToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer from getenv leads into the environment, which the setenv below may
        // overwrite, so the text is copied first. An empty optional records that TZ was not set at
        // all, which differs from an empty TZ.
        const char* tz = std::getenv("TZ");
        savedTz = tz ? std::optional<std::string>(tz) : std::nullopt;
        // POSIX gives the offset as what is added to local time to reach UTC, so minus 8 means
        // eight hours ahead of it.
        setenv("TZ", "CST-8", 1); // China, no daylight saving
        tzset();
    }
    void TearDown() override
    {
        if (savedTz)
            setenv("TZ", savedTz->c_str(), 1);
        else
            unsetenv("TZ");
        // The C library takes up the restored variable here; without this call later tests could
        // still convert with the fixture's zone.
        tzset();
        kit::Clock::useReal();
    }
    void setNow(std::int64_t seconds) { kit::Clock::useManual(static_cast<double>(seconds)); }
    // As a member it is built before SetUp and destroyed after TearDown, so it spans the whole
    // test.
    kit::test::TemporaryHome home;
    std::optional<std::string> savedTz;
};

TEST_F(UIUtilToolTest, RelativeTimeTexts)
{
    const std::int64_t now = 1700000000;
    setNow(now);
    // ago is the age in seconds. latest and refresh are the texts of the two formatters, and an
    // empty refresh means that formatter gives no text.
    struct Case {
        std::int64_t ago;
        const char* latest;
        std::optional<std::string> refresh;
    };
    // The rows sit on the edges of the units: 60 s, 3600 s, 86400 s, then 2592000 s as a month of
    // 30 days and 31104000 s as a year of 12 such months, or 360 days. So 400 days is 34560000 s,
    // which holds one whole year. The two formatters differ in wording at one day and one month,
    // and from one year on the refresh text is absent.
    const Case cases[] = {
        {-500, "刚刚", "刚刚"}, // a moment in the future
        {59, "刚刚", "刚刚"},
        {60, "1分钟前", "1分钟前"},
        {3599, "59分钟前", "59分钟前"},
        {3600, "1小时前", "1小时前"},
        {86400, "昨天", "1天前"},
        {172800, "2天前", "2天前"},
        {2592000, "1月前", "一个月前"},
        {31104000, "1年前", std::nullopt},
        {62208000, "2年前", std::nullopt},
        {400 * 86400, "1年前", std::nullopt},
    };
    for (auto& c : cases) {
        // This formatter takes milliseconds while the refresh one takes seconds, hence the factor
        // of 1000 here alone.
        EXPECT_EQ(UIUtilTool::convertTimeStampToLatestTimeFormat((now - c.ago) * 1000), c.latest) << c.ago;
        EXPECT_EQ(UIUtilTool::convertPullDownRefreshTimeStampToLatestTimeFormat(now - c.ago), c.refresh) << c.ago;
    }
    // Milliseconds are cut toward zero before the difference is taken.
    EXPECT_EQ(UIUtilTool::convertTimeStampToLatestTimeFormat((now - 60) * 1000 + 999), "1分钟前");
    // 90061000 ms is 90061 s, that is 86400 + 3600 + 60 + 1: one day, one hour, one minute, and a
    // last second that is dropped.
    EXPECT_EQ(UIUtilTool::convertTimes(90061000), "1天1时1分");
    EXPECT_EQ(UIUtilTool::convertTimes(0), "0天0时0分");
}

// The kind depends on calendar dates, not on elapsed hours: 23:50 and 00:10 are 20 minutes apart
// yet count as yesterday. A change of year outranks that, so the same 20 minutes across New Year
// give kind 5 with the full date. A later moment gives kind 0.
TEST_F(UIUtilToolTest, MomentKindsFollowTheCalendar)
{
    struct Case {
        const char* name;
        std::int64_t now, then;
        int kind;
        std::string text;
    };
    const Case cases[] = {
        {"same day", at(2016, 6, 15, 12, 0), at(2016, 6, 15, 8, 5), 1, "08:05"},
        {"yesterday", at(2016, 6, 15, 0, 10), at(2016, 6, 14, 23, 50), 2, "昨天 23:50"},
        {"yesterday across a month end", at(2016, 7, 1, 0, 10), at(2016, 6, 30, 23, 50), 2, "昨天 23:50"},
        {"yesterday on the 29th of February", at(2016, 3, 1, 0, 10), at(2016, 2, 29, 23, 50), 2, "昨天 23:50"},
        {"the 28th in a leap year is two days back", at(2016, 3, 1, 0, 10), at(2016, 2, 28, 23, 50), 3, "星期日 23:50"},
        {"yesterday on the 28th of February", at(2015, 3, 1, 0, 10), at(2015, 2, 28, 23, 50), 2, "昨天 23:50"},
        {"within the week", at(2016, 6, 15, 12, 0), at(2016, 6, 10, 9, 30), 3, "星期五 09:30"},
        {"earlier in the year", at(2016, 6, 15, 12, 0), at(2016, 6, 1, 9, 30), 4, "06月01日 09:30"},
        {"last month but within a week", at(2016, 7, 3, 12, 0), at(2016, 6, 29, 12, 0), 3, "星期三 12:00"},
        {"across a year end", at(2017, 1, 1, 0, 10), at(2016, 12, 31, 23, 50), 5, "2016年12月31日 23:50"},
        {"later than now", at(2016, 6, 15, 12, 0), at(2016, 6, 16, 12, 0), 0, "2016年06月16日 12:00"},
    };
    for (auto& c : cases) {
        // Each row has its own present, so the clock is set anew before both helpers are called.
        setNow(c.now);
        EXPECT_EQ(UIUtilTool::getTimeFromDate(c.then), c.kind) << c.name;
        EXPECT_EQ(UIUtilTool::formatTheTimeWithTimeStamp(c.then), c.text) << c.name;
    }
}

TEST_F(UIUtilToolTest, MarksLinksTypesPicturesAndFitsFonts)
{
    // Each match is wrapped and followed by an added space. The first one already had a space
    // after it, hence the two before the second tag.
    EXPECT_EQ(UIUtilTool::parseTextLink("#话题# 和 #话题#", "#话题#"),
        "<font size=16 color=red>#话题#</font>  和 <font size=16 color=red>#话题#</font> ");
    EXPECT_EQ(UIUtilTool::parseTextLink("没有 #话题#", "#话题#"), "没有 #话题#"); // must begin with its first character
    EXPECT_EQ(UIUtilTool::parseTextLink("abc", ""), "abc");
    // The link text is escaped inside the tag, so its own angle brackets are not read as markup.
    EXPECT_EQ(UIUtilTool::parseTextLink("<b>", "<b>"), "<font size=16 color=red>&lt;b&gt;</font> ");

    struct Type {
        std::string data;
        std::optional<std::string> mime;
    };
    // A few leading bytes are enough to tell the type, so these are stubs and not whole pictures.
    // Unlisted or empty data gives no type.
    const Type types[] = {{"\xFF\xD8", "image/jpeg"}, {"\x89PNG", "image/png"}, {"GIF89a", "image/gif"}, {"II*", "image/tiff"},
        {"MM", "image/tiff"}, {"BM", std::nullopt}, {"", std::nullopt}};
    for (auto& t : types)
        EXPECT_EQ(UIUtilTool::typeForImageData(t.data), t.mime);

    EXPECT_EQ(UIUtilTool::calculationFontWithSpecifiedSize({100, 100}, std::nullopt, 0), 100);
    EXPECT_EQ(UIUtilTool::calculationFontWithSpecifiedSize({20, 10}, std::string("放不下的一段很长很长的文字"), 0), 10);
    // The fitted size has to be the largest that works: its text height stays within 60 at a width
    // of 300, and one point more goes over. Both checks measure with the bold system font.
    float fitted = UIUtilTool::calculationFontWithSpecifiedSize({300, 60}, std::string("斗图"), 1);
    EXPECT_LE(UIUtilTool::calculationTextHeightWithFont(kit::Font::boldSystem(fitted), std::string("斗图"), 300), 60);
    EXPECT_GT(UIUtilTool::calculationTextHeightWithFont(kit::Font::boldSystem(fitted + 1), std::string("斗图"), 300), 60);
    EXPECT_EQ(UIUtilTool::calculationTextSizeWithFont(kit::Font::system(15), std::nullopt), (kit::Size {0, 0}));
    EXPECT_EQ(UIUtilTool::calculationTextHeightWithFont(kit::Font::system(15), std::string(), 100), 0);
}

TEST_F(UIUtilToolTest, ToastsHideOnTheMainLoopWithoutBlocking)
{
    kit::Clock::useManual();
    auto window = std::make_shared<kit::Window>();
    window->makeKeyAndVisible();
    auto screen = std::make_shared<kit::View>(window->bounds());
    window->addSubview(screen);
    // Refers to screen itself, so it must not be called once screen has been reset further down.
    auto toasts = [&] { return screen->subviews().size(); };

    UIUtilTool::showHUD("已收藏", 1.0, *screen);
    UIUtilTool::showHUD("已复制", 1.9, *screen); // counted in whole seconds: also one
    EXPECT_EQ(toasts(), 2u);
    // Both durations are cut to one whole second, so at 0.99 s neither toast has begun to go.
    kit::RunLoop::main().advance(0.99);
    EXPECT_EQ(toasts(), 2u);
    kit::RunLoop::main().advance(0.32); // one second, then the fade
    EXPECT_EQ(toasts(), 0u);

    // Under a second there is no wait: only the fade.
    UIUtilTool::showHUD("好", 0.5, *screen);
    kit::RunLoop::main().advance(0.31);
    EXPECT_EQ(toasts(), 0u);

    int completions = 0;
    UIUtilTool::showHUDdetailsLabel("昵称修改成功", 1.0, *screen, [&](bool ok) {
        EXPECT_TRUE(ok);
        ++completions;
    });
    // The new toast is the last subview. The cast gives null for another kind of view, so it is
    // asserted before use.
    auto hud = std::dynamic_pointer_cast<kit::ProgressHud>(screen->subviews().back());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->detailsLabelText(), "昵称修改成功");
    EXPECT_TRUE(hud->labelText().empty());
    kit::RunLoop::main().advance(5);
    EXPECT_EQ(completions, 1);

    // The view goes away first: the completion still comes, once.
    UIUtilTool::showHUDdetailsLabel("x", 1.0, *screen, [&](bool) { ++completions; });
    screen->removeFromSuperview();
    screen.reset();
    // The count goes from 1 to 2, so neither toast reports twice.
    kit::RunLoop::main().advance(5);
    EXPECT_EQ(completions, 2);

    // showLodingHUD is given no view, so it needs a main window; the HUD is then found there by
    // its tag.
    kit::Window::setMainWindow(window);
    UIUtilTool::showLodingHUD("加载中", 1);
    EXPECT_TRUE(window->viewWithTag(UIUtilTool::loadingHUDTag));
    kit::RunLoop::main().advance(1.31);
    EXPECT_FALSE(window->viewWithTag(UIUtilTool::loadingHUDTag));
}

TEST_F(UIUtilToolTest, ThePublishFolderAndTheAlbumGoThroughThePictureStore)
{
    auto still = kit::Canvas::makeImage({10, 10}, 1, [](kit::Canvas& c) { c.fill(kit::Color::red()); });
    auto moving = kit::Image::makeAnimated({still->bitmap(), still->bitmap()}, {0.1, 0.1});

    std::string key = UIUtilTool::generateFileNameForImage(still);
    // 32 characters of name plus the 4 of ".png".
    ASSERT_EQ(key.size(), 36u);
    EXPECT_TRUE(key.ends_with(".png"));
    EXPECT_EQ(key.substr(0, 32), CollectionModel::generateFileNameForImage(still).substr(0, 32));

    EXPECT_TRUE(UIUtilTool::savePublishImgToLocation(still, key));
    EXPECT_FALSE(UIUtilTool::savePublishImgToLocation(still, key)); // already there
    EXPECT_TRUE(UIUtilTool::savePublishImgToLocation(moving, "moving.gif"));
    EXPECT_FALSE(UIUtilTool::savePublishImgToLocation(still, "../escape.png"));
    EXPECT_FALSE(UIUtilTool::savePublishImgToLocation(nullptr, "none.png"));
    auto bytes = kit::readFile(kit::Paths::documents() / "publish" / "moving.gif");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(UIUtilTool::typeForImageData(*bytes), "image/gif");
    // The picture under key and moving.gif; the three refused saves added no entry.
    EXPECT_EQ(UIUtilTool::getImageFileNameListSortWithModificaiton().size(), 2u);
    auto back = UIUtilTool::getLocationImage(key);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), (kit::Size {10, 10}));
    UIUtilTool::deletePublishImgFromLocation(key);
    EXPECT_EQ(UIUtilTool::getLocationImage(key), nullptr);

    bool saved = false;
    UIUtilTool::imageSaveToPhotoAlbum(still, [&](bool ok) { saved = ok; });
    kit::RunLoop::main().runUntil([&] { return saved; });
    EXPECT_TRUE(saved);
    // An optional keeps "no answer yet" apart from the answer false, which a plain bool could not
    // do while the loop waits.
    std::optional<bool> refused;
    UIUtilTool::imageDataSaveToPhotoAlbum("not a picture", [&](bool ok) { refused = ok; });
    kit::RunLoop::main().runUntil([&] { return refused.has_value(); });
    EXPECT_EQ(refused, false);
}

TEST_F(UIUtilToolTest, PickedPicturesGiveTheirStoredBytesInOrderAndAnEmptyEntryWhenUnreadable)
{
    kit::test::makePhotoLibraryFixture();
    auto albums = kit::PhotoLibrary::shared().albums(kit::PhotoAlbum::TypeSavedPhotos);
    ASSERT_TRUE(albums && !albums->empty());
    auto assets = (*albums)[0]->assets(); // PNG, JPEG, GIF
    ASSERT_EQ(assets.size(), 3u);
    EXPECT_TRUE(UIUtilTool::getImgDataFromArray({}).empty());

    // Picked in another order than the album's, one of them gone from the album since.
    std::filesystem::remove(assets[1]->path());
    // The result runs parallel to the input, so a removed file or a null asset leaves an empty
    // entry instead of shifting the later ones.
    auto data = UIUtilTool::getImgDataFromArray({assets[2], assets[1], nullptr, assets[0]});
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(data[0], kit::readFile(assets[2]->path()));
    EXPECT_EQ(UIUtilTool::typeForImageData(data[0]), "image/gif"); // as stored, not encoded again
    EXPECT_TRUE(data[1].empty());
    EXPECT_TRUE(data[2].empty());
    EXPECT_EQ(data[3], kit::readFile(assets[0]->path()));
    EXPECT_EQ(UIUtilTool::typeForImageData(data[3]), "image/png");
}
