/*
 * Gathers small helpers for screens: timed overlay messages, wording of times, text fitting, and
 * saving or loading pictures. The overlay methods build a ProgressHud with makeHud and pass it to
 * showFor, which attaches it, shows it and leaves its removal to hideLater. Two of the time
 * formatters share withinADay for recent moments and then part ways, while
 * formatTheTimeWithTimeStamp picks its form from the code getTimeFromDate returns. Picture methods
 * mostly forward to PhotoLibrary or CollectionModel, with one publish folder for saving, loading,
 * listing and deleting.
 */
#include "Main/Support/UIUtilTool.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/AnimatedGif.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Hosts/Application.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Store/CollectionModel.h"
#include "Main/Store/PictureKey.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

namespace mirel {

namespace {

// Hides the overlay after the delay, in whole seconds; the completion runs once the overlay
// has gone, or at that time if it went some other way.
void hideLater(const std::shared_ptr<kit::ProgressHud>& hud, double delay, std::function<void(bool)> completion = {})
{
    // Fractions are dropped and anything under one second becomes 0: 2.7 waits 2 seconds, 0.5
    // hides on the first timer.
    double wait = delay >= 1 ? std::trunc(delay) : 0;
    std::weak_ptr<kit::ProgressHud> weak = hud;
    // The completion sits in a shared holder because up to three callbacks may reach it. Each
    // takes it out with exchange before calling it, so whichever comes first runs it and the
    // others find it empty.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(completion));
    if (*finish)
        hud->setCompletion([finish] {
            if (auto f = std::exchange(*finish, nullptr))
                f(true);
        });
    // Only a weak pointer is held, so a pending timer does not keep alive an overlay that has gone
    // with its view.
    kit::dispatchAfter(wait, [weak, finish] {
        if (auto h = weak.lock(); h && h->isShowing()) {
            h->hide(true);
            return;
        }
        // The overlay is no longer showing, so no fade will follow to report its end.
        if (auto f = std::exchange(*finish, nullptr))
            f(true);
    });
    if (*finish) {
        // Should the overlay go with its view during the fade, the completion still runs once.
        kit::dispatchAfter(wait + kit::ProgressHud::fadeDuration + 0.01, [finish] {
            if (auto f = std::exchange(*finish, nullptr))
                f(true);
        });
    }
}

// An overlay covering `host`, in `mode`.
std::shared_ptr<kit::ProgressHud> makeHud(const kit::View& host, kit::ProgressHud::Mode mode)
{
    auto hud = std::make_shared<kit::ProgressHud>(host.bounds());
    hud->setMode(mode);
    return hud;
}

// Puts the overlay up on `host` and takes it down after the delay (see hideLater).
void showFor(kit::View& host, const std::shared_ptr<kit::ProgressHud>& hud, double delay, std::function<void(bool)> completion = {})
{
    host.addSubview(hud);
    hud->show(true);
    hideLater(hud, delay, std::move(completion));
}

std::tm localTime(std::int64_t seconds)
{
    // localtime_r fills the caller's struct, not a shared static one, so two results can be held
    // side by side as getTimeFromDate does.
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm {};
    localtime_r(&t, &tm);
    return tm;
}

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::trunc(kit::Clock::wallNow())); }

// How long ago `d` seconds is, in words, while it is less than a day (and nothing after).
std::optional<std::string> withinADay(std::int64_t d)
{
    // A moment still ahead gives a negative d and is worded as just now too.
    if (d < 60)
        return "刚刚";
    // Whole units only, rounded down: 3599 seconds is 59 minutes, and 7199 seconds is 1 hour.
    if (d < 3600)
        return kit::format("%d分钟前", d / 60);
    if (d < 86400)
        return kit::format("%d小时前", d / 3600);
    return std::nullopt;
}

// The month counts from 0, as tm_mon does, but the year is the full one, so callers add 1900 to
// tm_year. 2000 is a leap year, 1900 is not.
int daysInMonth(int year, int month0)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month0 == 1 && leap ? 29 : days[month0];
}

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string htmlEscaped(const std::string& text)
{
    // One pass over the source characters, so the "&" of an entity just written is never escaped
    // again. UTF-8 text passes unchanged, as bytes of its multi-byte characters never equal these
    // ASCII ones.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

void UIUtilTool::showHUD(const std::string& message, double delay, kit::View& view)
{
    auto hud = makeHud(view, kit::ProgressHud::Mode::Text);
    hud->setLabelText(message);
    showFor(view, hud, delay);
}

void UIUtilTool::showHUDdetailsLabel(const std::string& message, double delay, kit::View& view, std::function<void(bool)> completion)
{
    // The message goes into the details label, not the main one, and the completion gets true once
    // the overlay is done with.
    auto hud = makeHud(view, kit::ProgressHud::Mode::Text);
    hud->setDetailsLabelText(message);
    hud->setDetailsLabelFont(kit::Font::boldSystem(17));
    showFor(view, hud, delay, std::move(completion));
}

void UIUtilTool::showHUD(const std::string& message, double delay)
{
    auto window = kit::Window::mainWindow();
    // With no main window the message is silently skipped.
    if (!window)
        return;
    auto hud = makeHud(*window, kit::ProgressHud::Mode::CustomView);
    hud->setCustomView(std::make_shared<kit::ImageView>(kit::Image::named("37x-Checkmark.png")));
    hud->setLabelText(message);
    showFor(*window, hud, delay);
}

void UIUtilTool::showLodingHUD(const std::string& message, double delay)
{
    auto window = kit::Window::mainWindow();
    if (!window)
        return;
    auto hud = makeHud(*window, kit::ProgressHud::Mode::CustomView);
    auto spinner = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::WhiteLarge);
    spinner->setFrame({0, 0, 100, 20});
    spinner->startAnimating();
    hud->setCustomView(spinner);
    hud->setLabelText(message);
    // The tag sets this overlay apart from the others made here. It still goes after the delay
    // like them, whether or not the work it stands for has finished.
    hud->setTag(loadingHUDTag);
    showFor(*window, hud, delay);
}

std::string UIUtilTool::convertTimeStampToLatestTimeFormat(std::int64_t milliseconds)
{
    // The stamp is in milliseconds while the differences below are in seconds.
    std::int64_t d = nowSeconds() - milliseconds / 1000;
    if (auto recent = withinADay(d))
        return *recent;
    // Yesterday here means 24 to 48 hours ago, not the calendar day: a moment 30 hours old
    // qualifies at any hour.
    if (d < 172800)
        return "昨天";
    if (d < 2592000)
        return kit::format("%d天前", d / 86400);
    // A month counts as 30 days and a year as 360. 45 days is 3888000 seconds, worded as 1 month;
    // 400 days is worded as 1 year.
    if (d < 31104000)
        return kit::format("%d月前", d / 2592000);
    return kit::format("%d年前", d / 31104000);
}

std::optional<std::string> UIUtilTool::convertPullDownRefreshTimeStampToLatestTimeFormat(std::int64_t seconds)
{
    // Unlike the method above, this one takes seconds. It also has no word for yesterday: 36 hours
    // gives 1 day.
    std::int64_t d = nowSeconds() - seconds;
    if (auto recent = withinADay(d))
        return recent;
    if (d < 2592000)
        return kit::format("%d天前", d / 86400);
    // Everything from 30 days up to 360 gets this same wording; older moments give none.
    if (d < 31104000)
        return std::string("一个月前");
    return std::nullopt;
}

std::string UIUtilTool::convertTimes(std::int64_t milliseconds)
{
    // The argument is a length of time, not a date. 93784000 ms is 1 day and 7384 seconds, which
    // gives 2 hours and 3 minutes; the last 4 seconds are dropped.
    std::int64_t days = milliseconds / 86400000;
    std::int64_t s = (milliseconds / 1000) % 86400;
    std::int64_t hours = s / 3600;
    std::int64_t minutes = (s % 3600) / 60;
    return kit::format("%lld天%lld时%lld分", days, hours, minutes);
}

// Classes a moment against now in local time: 1 today, 2 yesterday, 3 within about a week, 4
// earlier this year, 5 an earlier year, 0 a later day. formatTheTimeWithTimeStamp switches on
// these numbers, so change both together.
int UIUtilTool::getTimeFromDate(std::int64_t seconds)
{
    std::int64_t now = nowSeconds();
    std::tm t = localTime(seconds), n = localTime(now);
    std::int64_t delta = now - seconds;
    // Settling the year first lets the branches below compare months and days directly. A moment
    // of an earlier year is 5 however recent it is.
    if (t.tm_year != n.tm_year)
        return n.tm_year > t.tm_year ? 5 : 0;
    if (t.tm_mon == n.tm_mon) {
        // Within one month calendar days are compared, not hours: 23:50 seen at 00:10 the next day
        // is 1 day, so yesterday, and a later hour of today still counts as today.
        int days = n.tm_mday - t.tm_mday;
        if (days < 0)
            return 0;
        if (days == 0)
            return 1;
        if (days == 1)
            return 2;
        return days <= 7 ? 3 : 4;
    }
    if (n.tm_mon == t.tm_mon + 1) {
        // Yesterday, across a month's end, is the last day of the previous month by the
        // calendar (the 28th or the 29th of February as the year has it).
        if (n.tm_mday == 1 && t.tm_mday == daysInMonth(t.tm_year + 1900, t.tm_mon))
            return 2;
        // Day numbers cannot be subtracted across months, so elapsed time decides, with 604800
        // seconds being seven days: 28 April 10:00 seen on 3 May 12:00 is 5 days and 2 hours, so
        // 3.
        return delta <= 604800 ? 3 : 4;
    }
    if (n.tm_mon > t.tm_mon)
        return delta <= 604800 ? 3 : 4;
    return 0;
}

std::string UIUtilTool::formatTheTimeWithTimeStamp(std::int64_t seconds)
{
    static const char* weekdays[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    std::tm t = localTime(seconds);
    // Every form ends with this padded hour and minute, such as "09:05".
    std::string hm = two(t.tm_hour) + ":" + two(t.tm_min);
    switch (getTimeFromDate(seconds)) {
    case 1: return hm;
    case 2: return "昨天 " + hm;
    // tm_wday counts from Sunday as 0, which fixes the order of the weekday names.
    case 3: return std::string(weekdays[t.tm_wday]) + " " + hm;
    case 4: return two(t.tm_mon + 1) + "月" + two(t.tm_mday) + "日 " + hm;
    default:
        // An earlier year, or a moment later than now (which has no shorter form).
        return std::to_string(t.tm_year + 1900) + "年" + two(t.tm_mon + 1) + "月" + two(t.tm_mday) + "日 " + hm;
    }
}

std::string UIUtilTool::parseTextLink(const std::string& text, const std::string& given)
{
    // An empty needle would be found at every position without moving pos forward, so the loop
    // below would never end.
    if (given.empty())
        return text;
    // The text is marked up only if it begins with the given text's first character, compared as a
    // whole UTF-8 character. With "@a" given, "@b @a" is processed but "hi @a" comes back
    // unchanged.
    auto first = kit::utf8Characters(given);
    if (first.empty() || !text.starts_with(first.front()))
        return text;
    // The given text goes into markup, so it is escaped there.
    std::string replacement = "<font size=16 color=red>" + htmlEscaped(given) + "</font> ";
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = text.find(given, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out += replacement;
        // The search resumes after the match in the source text, so matches never overlap and the
        // inserted markup is not searched: "aa" in "aaa" is replaced once.
        pos = hit + given.size();
    }
    out.append(text, pos);
    return out;
}

std::optional<std::string> UIUtilTool::typeForImageData(std::string_view data)
{
    if (data.empty())
        return std::nullopt;
    // Only the first byte is looked at, so a type returned here does not prove that the rest
    // decodes. The cast matters: with a signed char, 0xFF would be negative and match no case.
    switch (static_cast<unsigned char>(data.front())) {
    case 0xFF: return "image/jpeg";
    case 0x89: return "image/png";
    case 0x47: return "image/gif";
    case 0x49:
    case 0x4D: return "image/tiff";
    default: return std::nullopt;
    }
}

kit::Size UIUtilTool::calculationTextSizeWithFont(const kit::Font& font, const std::optional<std::string>& text)
{
    // Missing and empty texts have no size at all, not the height of an empty line.
    if (!text || text->empty())
        return {};
    return kit::TextLayout::singleLineSize(*text, font);
}

double UIUtilTool::calculationTextHeightWithFont(const kit::Font& font, const std::optional<std::string>& text, double width)
{
    if (!text || text->empty())
        return 0;
    return kit::TextLayout::heightForWidth(*text, font, width);
}

float UIUtilTool::calculationFontWithSpecifiedSize(kit::Size box, const std::optional<std::string>& text, int style)
{
    // Tries whole sizes from the largest down, so the first that fits is the answer. Only the
    // height of the text wrapped at the box's width is compared. Empty text measures 0 and so gets
    // 100 in any box of non-negative height; each size tried costs a layout, up to 91 of them.
    for (int size = 100; size >= 10; --size) {
        kit::Font font = style == 0 ? kit::Font::system(size) : kit::Font::boldSystem(size);
        if (calculationTextHeightWithFont(font, text, box.width) <= box.height)
            return static_cast<float>(size);
    }
    // Also the answer when even size 10 is too tall, so the caller cannot take 10 as proof of a
    // fit.
    return 10;
}

// Drawn at the main screen's scale, so the picture has the screen's pixel density.
kit::ImagePtr UIUtilTool::renderViewToImage(kit::View& view) { return kit::Renderer::snapshot(view, kit::Screen::main().scale()); }

std::string UIUtilTool::generateFileNameForImage(const kit::ImagePtr& image) { return PictureKey::make(image, ".png"); }

void UIUtilTool::imageDataSaveToPhotoAlbum(std::string data, std::function<void(bool)> completion)
{
    // The caller learns only whether the save worked; the reason for a failure is dropped here.
    // The completion may be empty.
    kit::PhotoLibrary::shared().saveImageData(std::move(data), [completion = std::move(completion)](const kit::PhotoLibrary::SaveResult& result) {
        if (completion)
            completion(result.has_value());
    });
}

void UIUtilTool::imageFileSaveToPhotoAlbum(std::filesystem::path file, std::function<void(bool)> completion)
{
    kit::PhotoLibrary::shared().saveImageFile(std::move(file), [completion = std::move(completion)](const kit::PhotoLibrary::SaveResult& result) {
        if (completion)
            completion(result.has_value());
    });
}

void UIUtilTool::imageSaveToPhotoAlbum(kit::ImagePtr image, std::function<void(bool)> completion)
{
    CollectionModel::imageSaveToPhotoAlbum(std::move(image), std::move(completion));
}

kit::PhotoLibrary& UIUtilTool::defaultAssetsLibrary() { return CollectionModel::defaultAssetsLibrary(); }

std::vector<std::string> UIUtilTool::getImgDataFromArray(const std::vector<kit::PhotoAssetPtr>& assets)
{
    std::vector<std::string> data;
    data.reserve(assets.size());
    for (const auto& asset : assets) {
        // A null entry is turned into an error so that it follows the same path as an unreadable
        // picture.
        auto bytes = asset ? asset->bytes() : std::unexpected(std::string("no picture"));
        if (!bytes)
            std::fprintf(stderr, "mirel: a picked picture could not be read: %s\n", bytes.error().c_str());
        // A failed picture still adds an empty string, keeping result i matched to asset i: three
        // assets with the second unreadable give three entries, the middle one empty.
        data.push_back(bytes ? std::move(*bytes) : std::string());
    }
    return data;
}

bool UIUtilTool::savePublishImgToLocation(const kit::ImagePtr& image, const std::string& fileName)
{
    if (!image)
        return false;
    std::optional<std::string> data;
    // An animated picture is encoded as a GIF, which can hold its frames; others become PNG. The
    // file name is passed on as given, whichever format was chosen.
    if (image->isAnimated()) {
        data = kit::AnimatedGif::encodeEvenly(*image);
    } else if (auto png = kit::PngCodec::encode(image->bitmap())) {
        data = std::move(*png);
    }
    // Without data nothing is written; CollectionModel refuses unsafe names and existing files.
    return CollectionModel::savePublishImgDataToLocation(data, fileName, publishFolder);
}

// The name is looked up in the same publishFolder that savePublishImgToLocation writes to, so both
// take the same bare file name.
void UIUtilTool::deletePublishImgFromLocation(const std::string& fileName) { CollectionModel::deletePublishImgFromLocation(fileName, publishFolder); }

kit::ImagePtr UIUtilTool::getLocationImage(const std::string& fileName) { return CollectionModel::getLocationImage(fileName, publishFolder); }

// Hands the picture to the completion, where the overload above returns it directly.
void UIUtilTool::getLocationImage(const std::string& fileName, std::function<void(kit::ImagePtr)> completion)
{
    CollectionModel::getLocationImage(fileName, publishFolder, std::move(completion));
}

std::vector<std::string> UIUtilTool::getImageFileNameListSortWithModificaiton()
{
    return CollectionModel::getImageFileNameListSortWithModificaitonForDirName(publishFolder);
}

} // namespace mirel
