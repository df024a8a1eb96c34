/*
 * Opens three theme screens on a navigation controller: the official theme list, the member list
 * and a theme's own page. The open functions go through one shared table of callables, filled on
 * first use with entries that build a view controller, hand it its values and push it with
 * animation. Callers thus depend on the table and not on the controller classes.
 */
#include "Main/Theme/ThemeOpening.h"

#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Theme/MemberViewController.h"
#include "Main/Theme/OfficialThemeViewController.h"
#include "Main/Theme/ThemeViewController.h"

namespace mirel {

ThemeScreens ThemeScreens::standard()
{
    ThemeScreens screens;
    screens.officialList = [](kit::NavigationController& nav, const std::string& title, std::int64_t type) {
        auto list = std::make_shared<OfficialThemeViewController>();
        list->setTitle(title);
        list->setType(static_cast<long>(type));
        nav.pushViewController(list, true);
    };
    screens.members = [](kit::NavigationController& nav, std::int64_t themeId, std::int32_t memberNum) {
        auto members = std::make_shared<MemberViewController>();
        members->setThemeId(themeId);
        members->setMemberNum(memberNum);
        nav.pushViewController(members, true);
    };
    screens.themePage = [](kit::NavigationController& nav, std::int64_t themeId, const std::string& title) {
        auto page = std::make_shared<ThemeViewController>();
        page->themeId = themeId;
        page->titleStr = title;
        nav.pushViewController(page, true);
    };
    return screens;
}

// Returns a reference to the one table, so an entry replaced through it changes what later open
// calls do throughout the program.
ThemeScreens& themeScreens()
{
    static ThemeScreens screens = ThemeScreens::standard();
    return screens;
}

void openThemePage(kit::NavigationController& nav, std::int64_t themeId, const std::string& title)
{
    // An entry may be empty; calling an empty one would throw, so the request is then dropped
    // silently.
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
