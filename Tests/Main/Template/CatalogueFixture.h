#pragma once

#include "EndToEnd/LaunchFixture.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Home/HomeViewController.h"
#include "Support/HudTexts.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace mirel::test {

// The app against the sample server with the template tab in front once signed in, with helpers
// to open the catalogue screens from the home page's tiles and to read what they asked and showed.
class CatalogueFixture : public LaunchFixture {
protected:
    void SetUp() override
    {
        LaunchFixture::SetUp();
        AppSettings::setBool(SettingsKeys::isFirstLaunch, true); // no launch guide over the tabs
    }

    void TearDown() override
    {
        server.clearMisbehavioursForTesting();
        LaunchFixture::TearDown();
    }

    std::shared_ptr<BaseNavViewController> stack() const { return shell()->navigationControllerAt(2); }

    std::shared_ptr<HomeViewController> openHome()
    {
        shell()->setSelectedIndex(2);
        advance(1);
        auto home = std::dynamic_pointer_cast<HomeViewController>(stack()->viewControllers().front());
        auto grid = home->homeCollectionView();
        if (!waitFor([&] { return !grid->dataList()->empty(); })) {
            ADD_FAILURE() << "the home grid never filled";
            return nullptr;
        }
        advance(0.5);
        settle();
        return home;
    }

    // Taps the home page's entry tile `tag` and returns the screen it pushed.
    template <class Screen>
    std::shared_ptr<Screen> openTile(std::int64_t tag)
    {
        auto home = openHome();
        if (!home)
            return nullptr;
        auto tile = home->homeCollectionView()->headView()->viewWithTag(tag);
        if (!tile || !kit::driver::tap(*tile))
            return nullptr;
        advance(1);
        return std::dynamic_pointer_cast<Screen>(stack()->topViewController());
    }

    // Pushes `screen` onto the template tab and lets its transition end.
    template <class Screen>
    std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen)
    {
        openHome();
        stack()->pushViewController(screen, true);
        advance(1);
        return screen;
    }

    // One map of parameters per request to `path`, in the order they came.
    std::vector<std::map<std::string, std::string>> asked(const std::string& path)
    {
        std::vector<std::map<std::string, std::string>> out;
        for (auto& r : server.requestsTo(path))
            out.emplace_back(r.params.begin(), r.params.end());
        return out;
    }

    // The value of `name` in each request to `path` so far, `missing` for a request without it.
    std::vector<std::string> asked(const std::string& path, const std::string& name, const std::string& missing = "-")
    {
        std::vector<std::string> out;
        for (auto& r : server.requestsTo(path)) {
            auto it = r.params.find(name);
            out.push_back(it == r.params.end() ? missing : it->second);
        }
        return out;
    }

    // The texts of the heads-up messages on `view` now.
    static std::vector<std::string> messagesOn(kit::View& view) { return shownHudTexts(view); }

    static bool shows(kit::View& view, const std::string& text)
    {
        auto all = messagesOn(view);
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    // A reply body the server sends instead of its own on `path`; none: the connection drops.
    void misbehave(const std::string& path, const char* body)
    {
        server::Misbehaviour m;
        if (body) {
            m.body = body;
            m.contentType = "application/json";
        } else {
            m.dropConnection = true;
        }
        server.setMisbehaviourForTesting(path, m);
    }
};

} // namespace mirel::test
