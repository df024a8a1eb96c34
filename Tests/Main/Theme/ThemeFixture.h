/*
 * Drives theme pages for the tests as a user would and notes where the app would have gone next.
 * SetUp swaps the process-wide screen openers for lambdas that append to one shared list, then
 * launches and signs in; TearDown puts the openers back. A test opens a page, moves between its
 * segments by tap or swipe, and checks the recorded openings, the server's request log and the
 * texts on screen. The helpers wait for loads to finish, so callers can read the lists straight
 * after them.
 */
#pragma once

#include "EndToEnd/LaunchFixture.h"
#include "Kit/Core/Text.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Openings/NewPostOpening.h"
#include "Main/Openings/PostOpening.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/PostRows/EssenceTableView.h"
#include "Main/Screens/PagedListFooter.h"
#include "Main/Support/Common.h"
#include "Main/Theme/ThemeAllContentTableView.h"
#include "Main/Theme/ThemeSegment.h"
#include "Main/Theme/ThemeViewController.h"
#include "Server/SampleIds.h"
#include "Support/ApiRequests.h"
#include "Support/HudTexts.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace mirel::test {

inline constexpr const char* kBigThemeTitle = "猫猫表情屋";

// The app signed in against the sample server, with theme pages opened on the square's stack
// through the app's own opener; the screens behind the posts, the new-post button and the
// member summary are recorded instead of opened.
class ThemeFixture : public LaunchFixture {
protected:
    // One shape serves every recorder, so a field's meaning depends on `screen`: for "members"
    // `id` holds the member count, and a thread leaves `themeId` at 0. The defaulted equality lets
    // a test compare the whole list, order included.
    struct Opened {
        std::string screen;
        std::int64_t id = 0;
        std::string title;
        std::int64_t themeId = 0;
        bool operator==(const Opened&) const = default;
    };

    void SetUp() override
    {
        LaunchFixture::SetUp();
        AppSettings::setBool(SettingsKeys::isFirstLaunch, true); // no launch guide over the tabs
        // The recorders capture `this` and sit in global tables, so they must not outlive the
        // fixture; they go in before the launch so that no real screen can open first.
        postScreens().duelThread = [this](kit::NavigationController&, std::int64_t id, const std::string& title, std::function<void()>) {
            opened.push_back({"thread", id, title, 0});
        };
        postScreens().discussion = [this](kit::NavigationController&, const PostListModel& post, std::int64_t themeId, const std::string& title) {
            opened.push_back({"discussion", post.postListModelId, title, themeId});
        };
        themeScreens().members = [this](kit::NavigationController&, std::int64_t themeId, std::int32_t count) {
            opened.push_back({"members", count, "", themeId});
        };
        // The follow state has no field of its own, so it is folded into the screen's name.
        newPostScreens().chooser = [this](kit::ViewController&, const NewPostContext& context) {
            opened.push_back({context.isFollow ? "new post, following" : "new post", 0, context.themeTitle, context.themeId});
        };
        launchAndSignIn();
        advance(1);
    }

    void TearDown() override
    {
        server.clearMisbehavioursForTesting();
        postScreens() = PostScreens::standard();
        themeScreens() = ThemeScreens::standard();
        newPostScreens() = {};
        LaunchFixture::TearDown();
    }

    std::shared_ptr<BaseNavViewController> stack() const { return shell()->navigationControllerAt(0); }

    // Opens a theme's page as any theme link does and waits for its posts' first page.
    std::shared_ptr<ThemeViewController> open(std::int64_t theme = server::sample::kBigTheme, const std::string& title = kBigThemeTitle)
    {
        openThemePage(*stack(), theme, title);
        advance(1);
        auto page = std::dynamic_pointer_cast<ThemeViewController>(stack()->topViewController());
        // Null when the top screen is not a theme page, so callers assert on the result before
        // using it.
        if (!page)
            return nullptr;
        waitFor([&] { return !page->isPostsLoading(); });
        settle();
        return page;
    }

    void tapSegment(ThemeViewController& page, int index)
    {
        auto& bar = *page.themeSegment();
        // Aims at the segment's middle: index 1 is tapped 1.5 segment widths from the bar's left
        // edge.
        kit::driver::tapAt(bar.convertPointTo({bar.segmentWidth() * (index + 0.5), bar.height() / 2}, nullptr));
    }

    // A swipe's end onto page `index`.
    void swipeTo(ThemeViewController& page, int index)
    {
        auto& pager = *page.themeScrollView();
        pager.setContentOffset({pager.bounds().width() * index, 0});
        // The delegate call is made by hand because no real drag takes place; this is the path
        // that reloads an existing page, which a segment tap does not.
        page.scrollViewDidEndDecelerating(pager);
    }

    // The wall's pictures, once its load is over.
    std::vector<std::int64_t> wallIds(ThemeViewController& page)
    {
        waitFor([&] { return !page.isWallLoading(); });
        settle();
        std::vector<std::int64_t> ids;
        const DataList& list = *page.newPictureCollectionView()->dataList();
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Items of another type are skipped, so the result can be shorter than the list.
            if (auto p = dataListItem<NewPictureModel>(list, i))
                ids.push_back(p->picId);
        }
        return ids;
    }

    // Requests whose path, with doubled slashes folded, is "/api/" + `path`, and their cursors.
    std::vector<server::RecordedRequest> asked(const std::string& path) { return test::apiRequests(server, path); }
    std::vector<std::string> cursorsAsked(const std::string& path) { return test::apiCursors(server, path); }

    // Without a body and without a delay the connection drops; without a body but with a delay the
    // real answer comes late.
    void misbehave(const std::string& path, std::optional<std::string> body, double delay = 0)
    {
        misbehaveApi(server, path, std::move(body), delay);
    }

    static std::vector<std::string> messagesOn(kit::View& view) { return shownHudTexts(view); }

    // A missing footer reads as an empty text instead of being dereferenced.
    static std::string footerText(const std::shared_ptr<kit::Button>& footer) { return footer ? PagedListFooter::text(*footer) : std::string(); }

    std::vector<Opened> opened;
};

} // namespace mirel::test
