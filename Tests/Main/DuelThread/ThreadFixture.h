#pragma once

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Duel/DuelDetailViewController.h"
#include "Main/Duel/DuelMuteBanner.h"
#include "Main/Duel/DuelThreadOpening.h"
#include "Main/Preview/PreviewFixture.h"
#include "Support/BroughtBytes.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace mirel::test {

// The thread screen pushed onto a stack in a window, on the manual clock, against the sample
// server (signed in). Thread pictures wait in the image cache, so rows get them at once.
class ThreadFixture : public PreviewFixture {
protected:
    void TearDown() override
    {
        screen.reset();
        PreviewFixture::TearDown();
    }

    // A duel with `replies` replies of a text and one picture each; their pictures are cached.
    // The signed-in user no longer follows the thread's theme, so a reply meets the privilege window.
    void unfollowTheme()
    {
        auto& data = server.community().board();
        std::scoped_lock lock(data.mutex());
        data.users[server.community().userForTicket(ticket)->id].followedThemes.erase(themeId);
    }

    std::int64_t seedDuel(int replies)
    {
        std::int64_t id = seedThread(1, replies);
        for (int i = 0; i < replies; ++i) {
            // The file's own bytes: the acts key and save the file.
            auto image = picture(60 + i % 5, 40);
            const std::string path = "t/" + std::to_string(i) + ".png";
            m_served[path] = kit::PngCodec::encode(image->bitmap()).value_or("");
            cachePicture(path, image, m_served[path]);
        }
        return id;
    }

    // The file of a picture seedDuel cached, as an act must take it (empty when it cached none).
    kit::PictureFile servedFile(const std::string& path) const
    {
        auto it = m_served.find(path);
        return it == m_served.end() ? kit::PictureFile {} : kit::test::pictureFileOf(it->second, picBaseURL() + path);
    }

    // Opens the thread from a stack, as the post lists do, and waits for its first page.
    std::shared_ptr<DuelDetailViewController> openThread(std::int64_t id, bool wait = true)
    {
        auto root = std::make_shared<BaseViewController>();
        nav = std::make_shared<BaseNavViewController>(root);
        window = std::make_shared<kit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        kit::Window::setMainWindow(window);
        hints = 0;
        openDuelThread(*nav, id, "一场斗图", [this] { ++hints; });
        screen = std::dynamic_pointer_cast<DuelDetailViewController>(nav->topViewController());
        EXPECT_TRUE(screen);
        screen->view();
        kit::RunLoop::main().advance(0.5);
        if (wait)
            waitForThread();
        return screen;
    }

    void waitForThread()
    {
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return !screen->isLoading(); }, 10));
        kit::RunLoop::main().advance(0.4);
    }

    DuelDetailTableView& list() { return *screen->duelDetailTableView(); }
    // The list's pull-to-refresh, as a pull past the top triggers it; the load-more at the end.
    void pullDown() { list().refreshHeaderDidTriggerRefresh(*list().refreshHeaderView()); }
    void pullUp() { list().loadMoreAction(); }

    // Each row as its text, or its picture path.
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < list().dataList()->size(); ++i) {
            auto row = list().rowAt(i);
            out.push_back(row->emotionString.empty() ? row->content : row->emotionString);
        }
        return out;
    }

    // The page requests of the thread, oldest first.
    std::vector<server::RecordedRequest> threadRequests(std::int64_t id)
    {
        std::vector<server::RecordedRequest> out;
        for (auto& r : apiRequests())
            if (r.path == "/api/theme/topic/" + std::to_string(id))
                out.push_back(r);
        return out;
    }

    static std::string param(const server::RecordedRequest& r, const std::string& key)
    {
        auto it = r.params.find(key);
        return it == r.params.end() ? "<none>" : it->second;
    }

    // The visible row that shows `path`, laid out.
    std::shared_ptr<DuelDetailTableViewCell> cellShowing(const std::string& path)
    {
        window->layoutIfNeeded();
        for (auto& cell : list().visibleCells()) {
            auto row = std::dynamic_pointer_cast<DuelDetailTableViewCell>(cell);
            if (row && row->duelDetailComModel() && row->duelDetailComModel()->emotionString == path) {
                row->layoutIfNeeded();
                return row;
            }
        }
        return nullptr;
    }

    // What the list's footer says.
    std::string footerText()
    {
        for (auto& v : list().moreButton()->subviews())
            if (auto* label = dynamic_cast<kit::Label*>(v.get()); label && !v->isHidden())
                return label->text();
        return {};
    }

    std::vector<server::RecordedRequest> appRequests()
    {
        std::vector<server::RecordedRequest> out;
        for (auto& r : apiRequests())
            if (r.path.starts_with("/api/"))
                out.push_back(r);
        return out;
    }

    std::vector<std::string> threadMessages() { return screen ? hudTexts(*screen->view(), true) : std::vector<std::string> {}; }

    bool threadShown(const std::string& text)
    {
        auto all = threadMessages();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    std::shared_ptr<DuelDetailViewController> screen;
    int hints = 0;

private:
    std::map<std::string, std::string> m_served; // seedDuel's pictures' files by path
};

} // namespace mirel::test
