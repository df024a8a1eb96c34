/*
 * Connects the app's navigation requests to concrete screens through tables of callable slots.
 * Each standard() function builds a fresh table whose entries create a screen, fill it in and push
 * it, or hand over to an opening function. installStandardOpenings then copies those entries into
 * the shared tables, but only where a slot is still empty.
 */
#include "Main/AppShell/StandardOpenings.h"

#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Discuss/DiscussionOpening.h"
#include "Main/Duel/DuelThreadOpening.h"
#include "Main/Openings/NewPostOpening.h"
#include "Main/Openings/PostOpening.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/Post/NewPostChooser.h"
#include "Main/Theme/MemberViewController.h"
#include "Main/Theme/OfficialThemeViewController.h"
#include "Main/Theme/ThemeViewController.h"

namespace mirel {

// Returns a new table and installs nothing, so calling it leaves the shared postScreens()
// unchanged.
PostScreens PostScreens::standard()
{
    PostScreens screens;
    screens.duelThread = [](kit::NavigationController& nav, std::int64_t id, const std::string& title, std::function<void()> hint) {
        // The hint is this lambda's own copy, so it can be moved on instead of copied again.
        openDuelThread(nav, id, title, std::move(hint));
    };
    screens.discussion = [](kit::NavigationController& nav, const PostListModel& post, std::int64_t themeId, const std::string& themeTitle) {
        openDiscussion(nav, post, themeId, themeTitle);
    };
    screens.pinnedDiscussion = [](kit::NavigationController& nav, std::int64_t id) { openPinnedDiscussion(nav, id); };
    return screens;
}

ThemeScreens ThemeScreens::standard()
{
    ThemeScreens screens;
    screens.officialList = [](kit::NavigationController& nav, const std::string& title, std::int64_t type) {
        // The title and type are set before the push, so the page has them by the time it is put
        // on the stack. The entries below keep the same order.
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

NewPostScreens NewPostScreens::standard()
{
    NewPostScreens screens;
    // Unlike the other entries, this one takes the hosting screen instead of a navigation stack,
    // since the chooser is shown on that screen and not pushed.
    screens.chooser = [](kit::ViewController& host, const NewPostContext& context) { NewPostChooser::show(host, context); };
    return screens;
}

namespace {

// Both arguments must have the same type for Slot to be deduced, so a bare lambda has to be
// wrapped in the slot's own type first.
template <typename Slot>
void fillIfEmpty(Slot& slot, Slot standard)
{
    if (!slot)
        slot = std::move(standard);
}

} // namespace

// A second call changes nothing, because by then the slots are filled. Each slot is tested
// separately, so replacing one entry beforehand still lets its neighbours get their standard
// screens. A slot added to one of the tables needs a line here as well as in its standard()
// function.
void installStandardOpenings()
{
    PostScreens posts = PostScreens::standard();
    fillIfEmpty(postScreens().duelThread, std::move(posts.duelThread));
    fillIfEmpty(postScreens().discussion, std::move(posts.discussion));
    fillIfEmpty(postScreens().pinnedDiscussion, std::move(posts.pinnedDiscussion));
    ThemeScreens themes = ThemeScreens::standard();
    fillIfEmpty(themeScreens().themePage, std::move(themes.themePage));
    fillIfEmpty(themeScreens().officialList, std::move(themes.officialList));
    fillIfEmpty(themeScreens().members, std::move(themes.members));
    fillIfEmpty(newPostScreens().chooser, NewPostScreens::standard().chooser);
}

} // namespace mirel
