/*
 * Answers questions about the screen from a cache filled at first read, and builds fonts, colours
 * and host addresses from the kit and the app's configuration. The version flags are cached with
 * the screen size, so the configured platform version must be in place before any of the cached
 * values is read. systemVersion() and the host addresses are read from the configuration at each
 * call instead.
 */
#include "Main/Support/Common.h"

#include "Kit/Core/UserDefaults.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Foundation/AppConfig.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace mirel {

namespace {

struct ScreenValues {
    double width = 0, height = 0, scale = 1;
    bool ios7 = false, ios8 = false, ios9 = false;
    bool iphone4 = false, iphone5 = false;
};

std::mutex g_commonMutex;
std::optional<ScreenValues> g_values;

// The reference returned points into g_values and is used after the lock is released, so the reset
// for tests must not run while another thread is reading.
const ScreenValues& values()
{
    std::lock_guard lock(g_commonMutex);
    if (!g_values) {
        ScreenValues v;
        const kit::Screen& screen = kit::Screen::main();
        v.width = screen.bounds().width();
        v.height = screen.bounds().height();
        v.scale = screen.scale();
        double version = systemVersionNumber(systemVersion());
        v.ios7 = version >= 7.0;
        v.ios8 = version >= 8.0;
        v.ios9 = version >= 9.0;
        kit::Size mode = screen.currentModeSize();
        v.iphone4 = mode == kit::Size {640, 960};
        v.iphone5 = mode == kit::Size {640, 1136};
        // Stored only once every field is filled, so an exception on the way leaves the cache
        // empty and the next read tries again.
        g_values = v;
    }
    return *g_values;
}

} // namespace

double screenWidth() { return values().width; }
double screenHeight() { return values().height; }
double screenScale() { return values().scale; }
bool isIOS7OrLater() { return values().ios7; }
bool isIOS8OrLater() { return values().ios8; }
bool isIOS9OrLater() { return values().ios9; }
bool isScreenHeight480OrMore() { return screenHeight() >= 480; }
// On a screen 667 high this gives 618 from version 7 on and 598 before it.
double contentHeight() { return isIOS7OrLater() ? screenHeight() - 49 : screenHeight() - 49 - 20; }
bool isIPhone4Screen() { return values().iphone4; }
bool isIPhone5Screen() { return values().iphone5; }
double widthScale() { return screenWidth() / 375; }
double heightScale() { return screenHeight() / 667; }

void resetScreenConstantsForTesting()
{
    std::lock_guard lock(g_commonMutex);
    g_values.reset();
}

double systemVersionNumber(std::string_view version)
{
    // The decimal number at the start: digits, then at most one point and its digits.
    std::string number;
    bool point = false;
    for (char c : version) {
        // The cast matters: std::isdigit is undefined for a negative char, which a byte above 127
        // can be.
        if (std::isdigit(static_cast<unsigned char>(c)))
            number += c;
        else if (c == '.' && !point && !number.empty())
            point = true, number += c;
        else
            break;
    }
    if (number.empty())
        return 0;
    return std::strtod(number.c_str(), nullptr);
}

std::string systemVersion() { return AppConfig::shared().platformVersion; }

kit::UserDefaults& userDefaults() { return kit::UserDefaults::standard(); }

// The hosts are configuration: read as they stand now, so a configuration loaded at launch
// is what every caller sees.
std::string picBaseURL() { return AppConfig::shared().pictureBase; }
std::string storageBaseURL() { return AppConfig::shared().storageBase; }

kit::Font systemFont(double size) { return kit::Font::system(size); }

kit::Color rgbaColor(double red, double green, double blue, double alpha) { return kit::Color::rgb255(red, green, blue, alpha); }

kit::Color hexColor(std::uint32_t value) { return kit::Color::hex(value); }

kit::Color lightGrayBackgroundColor() { return hexColor(0xEBEBEB); }
kit::Color themeGreenColor() { return hexColor(0x41BE73); }

std::optional<IsFromWhere> isFromWhereFromRawValue(std::int64_t raw)
{
    // Mapped case by case rather than cast, so a raw value such as 2 cannot become an IsFromWhere
    // with no name.
    switch (raw) {
    case 0: return IsFromWhere::FROM_DUELINGVC;
    case 1: return IsFromWhere::FROM_THEMEVC;
    default: return std::nullopt;
    }
}

} // namespace mirel
