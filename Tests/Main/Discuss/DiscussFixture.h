#pragma once

#include "EndToEnd/LaunchFixture.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Discuss/DisCussCommentTableViewCell.h"
#include "Main/Discuss/DiscussViewController.h"
#include "Main/Discuss/DiscussionOpening.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/Screens/PagedListFooter.h"
#include "Server/SampleIds.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace mirel::test {

// Threads of the sample community used here.
inline constexpr std::int64_t kDiscussion = 1786000000000001017;     // kind 3, theme 1, 21 floors
inline constexpr std::int64_t kPictureRequest = 1786000000000001213; // kind 2, theme 2, 23 floors
inline constexpr std::int64_t kNoReplies = 1786000000000001650;      // kind 2, theme 4, no floors

inline std::string newTypePath(std::int64_t topic) { return "/api/theme/topic/" + std::to_string(topic) + "/new_type"; }
inline std::string seekPath(std::int64_t topic) { return "/api/theme/topic/" + std::to_string(topic) + "/seek"; }

// The app signed in against the sample server, with discussion pages pushed onto the square's
// stack, and helpers named after what a user does on them.
class DiscussFixture : public LaunchFixture {
protected:
    void SetUp() override
    {
        LaunchFixture::SetUp();
        AppSettings::setBool(SettingsKeys::isFirstLaunch, true); // no launch guide over the tabs
        launchAndSignIn();
        advance(1);
    }

    void TearDown() override
    {
        themeScreens().themePage = ThemeScreens::standard().themePage;
        server.clearMisbehavioursForTesting();
        LaunchFixture::TearDown();
    }

    std::shared_ptr<BaseNavViewController> stack() const { return shell()->navigationControllerAt(0); }

    // Opens a thread as a post row would and waits for its first page.
    std::shared_ptr<DiscussViewController> open(std::int64_t topic, long kind, std::int64_t theme, const std::string& title = "斗图大会")
    {
        PostListModel post;
        post.postListModelId = topic;
        post.type = kind;
        auto page = openDiscussion(*stack(), post, theme, title);
        advance(1);
        if (page)
            waitFor([&] { return page->thread().hasHead(); });
        settle();
        return page;
    }

    // A load-more as the table's footer or a drag to the bottom asks for it; waits for the reply.
    void pullUp(DiscussViewController& page)
    {
        page.disCussTableView()->loadMoreAction();
        settle();
    }

    // Pages to the end; answers the number of further pages asked.
    int pageToEnd(DiscussViewController& page)
    {
        int pages = 0;
        while (!page.pagingEnded() && pages < 20) {
            pullUp(page);
            ++pages;
        }
        return pages;
    }

    static std::vector<std::int64_t> floorIds(const DiscussViewController& page)
    {
        std::vector<std::int64_t> out;
        for (const auto& f : page.thread().floors)
            out.push_back(f.top->commentId);
        return out;
    }

    static bool shows(kit::View& view, const std::string& text)
    {
        std::function<bool(kit::View&)> walk = [&](kit::View& v) {
            if (auto* hud = dynamic_cast<kit::ProgressHud*>(&v); hud && !hud->isHidden() && hud->labelText() == text)
                return true;
            for (auto& s : v.subviews())
                if (walk(*s))
                    return true;
            return false;
        };
        return walk(view);
    }

    static std::string footerText(DiscussViewController& page)
    {
        auto button = page.disCussTableView()->moreButton();
        return button ? PagedListFooter::text(*button) : std::string();
    }

    // A reply body the server sends instead of its own on `path`.
    void misbehave(const std::string& path, const std::string& body, double delay = 0)
    {
        server::Misbehaviour m;
        m.body = body;
        m.contentType = "application/json";
        m.delaySeconds = delay;
        server.setMisbehaviourForTesting(path, m);
    }

    // The picture cell at `ip` once its picture has arrived.
    std::shared_ptr<DisCussCommentTableViewCell> arrivedPictureCell(DiscussViewController& page, kit::IndexPath ip)
    {
        auto& table = *page.disCussTableView();
        table.scrollToRowAtIndexPath(ip, kit::TableViewScrollPosition::Top, false);
        table.layoutIfNeeded();
        std::shared_ptr<DisCussCommentTableViewCell> cell;
        waitFor([&] {
            cell = std::dynamic_pointer_cast<DisCussCommentTableViewCell>(static_cast<kit::TableView&>(table).cellForRowAtIndexPath(ip));
            return cell && cell->picture() && cell->disCussComModel();
        });
        return cell;
    }
};

} // namespace mirel::test
