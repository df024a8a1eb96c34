#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/Font.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit { class UserDefaults; }

namespace mirel {

// Screen values and small makers every screen lays itself out with. The screen values are
// worked out once, the first time any of them is read (guarded, so any thread may read them),
// and then kept: they describe the screen as it was at first use.
double screenWidth();
double screenHeight();
double screenScale();
bool isIOS7OrLater();
bool isIOS8OrLater();
bool isIOS9OrLater();
bool isScreenHeight480OrMore();
// The screen height less the tab bar (and, before version 7, the status bar).
double contentHeight();
// The main screen's current mode measures exactly 640 × 960 (or 640 × 1136) pixels.
bool isIPhone4Screen();
bool isIPhone5Screen();
double widthScale();  // screenWidth / 375
double heightScale(); // screenHeight / 667

// Status bar and navigation bar together; a list below them is screenHeight − 64 high.
inline constexpr int topBarsHeight = 64;
inline constexpr int navigationBarsHeight = 64;
// The white strip of the shell's tab bar; a tab page's content is screenHeight − 64 − 57 high.
inline constexpr int tabBarHeight = 57;

// The number at the start of a system version text ("9.3.2" gives 9.3, a text that does not
// start with a number gives 0).
double systemVersionNumber(std::string_view version);
// The system version the app runs as (from the app's configuration).
std::string systemVersion();

kit::UserDefaults& userDefaults();
// The picture host's and the storage host's base addresses, each ending in "/".
std::string picBaseURL();
std::string storageBaseURL();

kit::Font systemFont(double size);
// Red, green and blue on 0-255; alpha on 0-1 (it is not divided).
kit::Color rgbaColor(double red, double green, double blue, double alpha);
kit::Color hexColor(std::uint32_t value);
kit::Color lightGrayBackgroundColor(); // #EBEBEB
kit::Color themeGreenColor();          // #41BE73

// Which screen opened another.
enum class IsFromWhere : std::int64_t {
    FROM_DUELINGVC = 0,
    FROM_THEMEVC = 1,
};
// 0 and 1 give the cases; any other raw value gives none.
std::optional<IsFromWhere> isFromWhereFromRawValue(std::int64_t raw);

class Common {
public:
    Common() = default;
};

// Works the screen values out again at the next read (tests that switch device profiles).
void resetScreenConstantsForTesting();

} // namespace mirel
