/*
 * Prepares the process-wide state the about pages depend on and gives tests the moves of a user:
 * tap a row, look at the top page, go back. A test first calls makeStack with its root page, since
 * top and back dereference the stack it creates. The moves advance the manual clock by a second to
 * let transitions finish, then settle the queued work.
 */
#pragma once

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/UrlOpener.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/RecordingUrlOpener.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Kit/UI/Views/Window.h"
#include "Main/About/FeedbackClient.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Screens/BaseViewController.h"
#include "Support/HudTexts.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mirel::test {

// A stack in a shown window, on the manual clock, with a fresh home; URLs are only recorded
// (QQ's schemes count as installed).
class AboutFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::Clock::useManual();
        opener = std::make_shared<kit::RecordingUrlOpener>(std::set<std::string> {"http", "https", "mqqapi", "mqq", "weixin"});
        kit::UrlOpener::setShared(opener);
    }

    void TearDown() override
    {
        // The window and stack go first, then the work still queued runs while the clock is manual
        // and the feedback client and settings are in place; those are reset last so nothing leaks
        // into the next test.
        window.reset();
        nav.reset();
        kit::RunLoop::main().runPending();
        FeedbackClient::setShared(nullptr);
        kit::Clock::useReal();
        AppConfig::shared() = AppConfig();
    }

    void makeStack(std::shared_ptr<kit::ViewController> root)
    {
        nav = std::make_shared<BaseNavViewController>(std::move(root));
        window = std::make_shared<kit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
    }

    void advance(double seconds) { kit::RunLoop::main().advance(seconds); }

    // Lays out and runs what is queued, the workers' answers included (the feedback service
    // reads and writes its file on one).
    void settle()
    {
        // One pass may not be enough: a worker's answer runs on the main loop and can itself ask
        // for new layout or more work. Waiting for the workers comes first so that their answers
        // are already queued when the loop runs.
        for (int i = 0; i < 3; ++i) {
            kit::waitForGlobalQueueIdle();
            kit::Window::layoutAllWindows();
            kit::RunLoop::main().runPending();
        }
    }

    void tapRow(kit::TableView& table, std::size_t row)
    {
        settle();
        auto cell = table.cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0));
        // A failed assertion here leaves this helper only; the calling test goes on.
        ASSERT_TRUE(cell) << "row " << row;
        ASSERT_TRUE(kit::driver::tap(*cell)) << "row " << row;
        advance(1);
        settle();
    }

    template <class T>
    std::shared_ptr<T> top()
    {
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }

    void back()
    {
        nav->popViewControllerAnimated(true);
        advance(1);
        settle();
    }

    kit::test::TemporaryHome home;
    std::shared_ptr<kit::RecordingUrlOpener> opener;
    std::shared_ptr<BaseNavViewController> nav;
    std::shared_ptr<kit::Window> window;
};

} // namespace mirel::test
