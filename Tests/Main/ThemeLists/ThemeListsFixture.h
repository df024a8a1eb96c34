#pragma once

#include "EndToEnd/LaunchFixture.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/Screens/PagedListFooter.h"
#include "Main/Support/Common.h"
#include "Server/SampleIds.h"
#include "Support/ApiRequests.h"
#include "Support/HudTexts.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace mirel::test {

namespace ids = server::sample;

// The app signed in against the sample server, with the theme screens pushed onto the square's
// stack. Theme pages are recorded instead of opened (they are built apart).
class ThemeListsFixture : public LaunchFixture {
protected:
    struct OpenedTheme {
        std::int64_t id = 0;
        std::string title;
    };

    void SetUp() override
    {
        LaunchFixture::SetUp();
        AppSettings::setBool(SettingsKeys::isFirstLaunch, true); // no launch guide over the tabs
        themeScreens() = ThemeScreens::standard();
        themeScreens().themePage = [this](kit::NavigationController&, std::int64_t id, const std::string& title) {
            openedThemes.push_back({id, title});
        };
        launchAndSignIn();
        advance(1);
    }

    void TearDown() override
    {
        themeScreens() = ThemeScreens::standard();
        server.clearMisbehavioursForTesting();
        LaunchFixture::TearDown();
    }

    std::shared_ptr<kit::NavigationController> stack() const { return shell()->navigationControllerAt(0); }
    kit::ViewControllerPtr top() const { return stack()->viewControllers().back(); }

    // Pushes `screen` onto the square's stack and lets the push finish.
    template <class Screen>
    std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen)
    {
        stack()->pushViewController(screen, true);
        advance(1);
        return screen;
    }

    // Lets a push or pop finish.
    void transition()
    {
        advance(1);
        settle();
        advance(1);
    }

    // Requests whose path, with doubled slashes folded, is "/api/" + `path`, and their cursors.
    std::vector<server::RecordedRequest> asked(const std::string& path) { return test::apiRequests(server, path); }
    std::vector<std::string> cursorsAsked(const std::string& path) { return test::apiCursors(server, path); }

    // The server answers `path` with `body` (JSON) from now on.
    void misbehave(const std::string& path, const std::string& body)
    {
        server::Misbehaviour m;
        m.body = body;
        m.contentType = "application/json";
        for (const char* form : {"/api/", "/api//"})
            server.setMisbehaviourForTesting(form + path, m);
    }
    // The server drops the connection on `path`.
    void dropConnections(const std::string& path)
    {
        server::Misbehaviour m;
        m.dropConnection = true;
        for (const char* form : {"/api/", "/api//"})
            server.setMisbehaviourForTesting(form + path, m);
    }

    static bool shows(kit::View& view, const std::string& text)
    {
        auto texts = hudTexts(view);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    static std::string footerText(const std::shared_ptr<kit::Button>& button) { return button ? PagedListFooter::text(*button) : std::string(); }

    std::vector<OpenedTheme> openedThemes;
};

} // namespace mirel::test
