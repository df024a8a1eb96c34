#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kit {
class NavigationController;
}

namespace mirel {

// How the square's theme lists open a theme: its page, with the theme id and title. Every theme
// tap goes through here.
void openThemePage(kit::NavigationController& nav, std::int64_t themeId, const std::string& title);

// A featured card other than the last opens the official theme post list for its position.
void openOfficialThemeList(kit::NavigationController& nav, const std::string& title, std::int64_t type);

// The theme page's member summary opens the full member list of the theme; `memberNum` is the
// members group's count when the summary has loaded, else 0.
void openThemeMembers(kit::NavigationController& nav, std::int64_t themeId, std::int32_t memberNum);

// The screens the functions above push. The theme page and the official post list are built
// apart from the lists; each is set here when it joins the app, and until then a tap opens
// nothing. Tests record through them.
struct ThemeScreens {
    std::function<void(kit::NavigationController&, std::int64_t, const std::string&)> themePage;
    std::function<void(kit::NavigationController&, const std::string&, std::int64_t)> officialList;
    std::function<void(kit::NavigationController&, std::int64_t, std::int32_t)> members;

    // The app's own screens (defined with the shell, which installs them at launch).
    static ThemeScreens standard();
};
ThemeScreens& themeScreens();

} // namespace mirel
