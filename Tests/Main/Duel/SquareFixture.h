#pragma once

#include "EndToEnd/LaunchFixture.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Duel/AllContentTableView.h"
#include "Main/Duel/DuelViewController.h"
#include "Main/Openings/PostOpening.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/Screens/PagedListFooter.h"
#include "Support/ApiRequests.h"
#include "Support/HudTexts.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace mirel::test {

// The app against the sample server with the square in front once signed in, and a record of
// every screen its taps would open.
class SquareFixture : public LaunchFixture {
protected:
    struct Opened {
        std::string screen;
        std::int64_t id = 0;
        std::string title;
        std::int64_t themeId = 0;
        bool hasHint = false;
        bool operator==(const Opened&) const = default;
    };

    void SetUp() override
    {
        LaunchFixture::SetUp();
        AppSettings::setBool(SettingsKeys::isFirstLaunch, true); // no launch guide over the tabs
        postScreens() = {
            [this](kit::NavigationController&, std::int64_t id, const std::string& title, std::function<void()> hint) {
                opened.push_back({"thread", id, title, 0, static_cast<bool>(hint)});
                lastHint = hint;
            },
            [this](kit::NavigationController&, const PostListModel& post, std::int64_t themeId, const std::string& themeTitle) {
                opened.push_back({"discussion", post.postListModelId, themeTitle, themeId, false});
            },
            [this](kit::NavigationController&, std::int64_t id) { opened.push_back({"pinned", id, "", 0, false}); },
        };
        themeScreens() = {
            [this](kit::NavigationController&, std::int64_t id, const std::string& title) { opened.push_back({"theme", id, title, 0, false}); },
            [this](kit::NavigationController&, const std::string& title, std::int64_t type) { opened.push_back({"official", type, title, 0, false}); },
        };
    }

    void TearDown() override
    {
        server.clearMisbehavioursForTesting();
        postScreens() = PostScreens::standard();
        themeScreens() = ThemeScreens::standard();
        LaunchFixture::TearDown();
    }

    std::shared_ptr<DuelViewController> square() const
    {
        return std::dynamic_pointer_cast<DuelViewController>(shell()->navigationControllerAt(0)->viewControllers().front());
    }

    // Requests whose path, with doubled slashes folded, is "/api/" + `path`, and their cursors.
    std::vector<server::RecordedRequest> asked(const std::string& path) { return test::apiRequests(server, path); }
    std::vector<std::string> cursorsAsked(const std::string& path) { return test::apiCursors(server, path); }

    // Waits for request number `count` to `path` to be answered, then for the delayed display.
    bool answered(const std::string& path, std::size_t count, double display = DuelViewController::feedDisplayDelay + 0.1)
    {
        if (!waitFor([&] { return asked(path).size() >= count; }))
            return false;
        settle();
        advance(display);
        settle();
        return true;
    }

    // Launches, signs in and waits until the all feed's first page shows.
    std::shared_ptr<DuelViewController> openSquare()
    {
        launchAndSignIn();
        auto duel = square();
        if (!duel || !answered("theme/plaza", 1))
            return nullptr;
        return duel;
    }

    std::vector<std::int64_t> postIds(AllContentTableView& list)
    {
        std::vector<std::int64_t> ids;
        for (std::size_t s = 0; s < list.dataList()->size(); ++s) {
            if (auto post = list.postAt(s))
                ids.push_back(post->postListModelId);
        }
        return ids;
    }

    void tapFeedButton(AllContentTableView& list, int index)
    {
        list.layoutIfNeeded(); // a reload draws the bar anew at the next layout pass
        auto bar = list.feedBar();
        ASSERT_TRUE(bar);
        auto button = std::dynamic_pointer_cast<kit::Button>(bar->viewWithTag(AllContentTableView::firstFeedButtonTag + index));
        ASSERT_TRUE(button);
        button->sendActions(kit::TouchUpInside);
    }

    static std::vector<std::string> messagesOn(kit::View& view) { return shownHudTexts(view); }

    void misbehave(const std::string& path, std::optional<std::string> body, double delay = 0)
    {
        misbehaveApi(server, path, std::move(body), delay);
    }

    std::vector<Opened> opened;
    std::function<void()> lastHint;
};

} // namespace mirel::test
