/*
 * Passes each theme tap to the matching function in one shared ThemeScreens value, created empty
 * on first use. The three openers only read it, so replacing a function there changes what the
 * next tap opens.
 */
#include "Main/Openings/ThemeOpening.h"

#include "Kit/UI/Navigation/NavigationController.h"

namespace mirel {

ThemeScreens& themeScreens()
{
    static ThemeScreens screens;
    return screens;
}

void openThemePage(kit::NavigationController& nav, std::int64_t themeId, const std::string& title)
{
    if (auto& open = themeScreens().themePage)
        open(nav, themeId, title);
}

void openOfficialThemeList(kit::NavigationController& nav, const std::string& title, std::int64_t type)
{
    if (auto& open = themeScreens().officialList)
        open(nav, title, type);
}

void openThemeMembers(kit::NavigationController& nav, std::int64_t themeId, std::int32_t memberNum)
{
    if (auto& open = themeScreens().members)
        open(nav, themeId, memberNum);
}

} // namespace mirel
