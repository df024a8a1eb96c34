#pragma once

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/NetworkProbe.h"
#include "Kit/Device/Reachability.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/UI/Controls/AlertView.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Hosts/Application.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/AppShell/DUAppDelegate.h"
#include "Main/AppShell/MainViewController.h"
#include "Main/AppShell/TabbarView.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/CSCheckNetWorkingStatus.h"
#include "Main/Network/NetworkFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace mirel::test {

// A connection that answers as told: Wi-Fi unless a test says otherwise, so the mobile-data
// question stays out of the way.
class ScriptedProbe : public kit::NetworkProbe {
public:
    std::optional<std::uint32_t> flags = kit::ReachabilityFlags::Reachable;
    std::optional<std::uint32_t> internetFlags() override { return flags; }
    std::optional<std::string> currentRadioAccessTechnology() override { return std::nullopt; }
};

// The whole app launched headless against the sample server, on the manual clock: network
// replies are waited for in real time, animations and timers move only with advance().
class LaunchFixture : public NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        AppConfig::shared().weChatAppId = "wx5d1a7c3e9b2f4a60";
        AppConfig::shared().qqAppId = "1104865123";
        AppConfig::shared().analyticsAppKey = "5f2b9c0d4e7a1b3c6d8e0f12";
        kit::Clock::useManual();
        kit::Application::shared().resetForTesting();
        CSCheckNetWorkingStatus::shareCSCheckNetWorkingStaus().resetForTesting();
        probe = std::make_shared<ScriptedProbe>();
        kit::Reachability::setProbe(probe);
        // Usage events in the order the app sends them (they may reach the collector in
        // another order: each is a request of its own).
        kit::HttpClient::shared().setStartObserverForTesting([this](const kit::HttpRequest& request) {
            if (!request.url.ends_with("/log/collect/action") || request.parts.empty())
                return;
            auto records = kit::parseJson(request.parts.front().data);
            if (records && records->is_array() && !records->empty())
                sent.emplace_back((*records)[0].value("action", ""), (*records)[0].value("message", ""));
        });
    }

    void TearDown() override
    {
        kit::HttpClient::shared().setStartObserverForTesting({});
        kit::ServiceRecorder::shared().setObserverForTesting({});
        // Let the last replies land while the app still exists, then take it down.
        settle(0.2);
        kit::Application::shared().resetForTesting();
        delegate.reset();
        kit::Reachability::setProbe(nullptr);
        CSCheckNetWorkingStatus::shareCSCheckNetWorkingStaus().resetForTesting();
        NetworkFixture::TearDown();
    }

    void launch()
    {
        delegate = std::make_shared<DUAppDelegate>();
        kit::Application::shared().launch(delegate);
    }

    // Launches and waits until the sign-in and the user record have come back.
    void launchAndSignIn()
    {
        launch();
        ASSERT_TRUE(waitFor([] { return LoginModel::storedTicket() && LoginModel::shareLoginModel().userInfoModel; }))
            << "the sign-in did not finish";
        settle();
    }

    bool waitFor(const std::function<bool()>& condition, double seconds = 10)
    {
        return kit::RunLoop::main().runUntil(condition, seconds);
    }

    // Moves the manual clock, running what falls due.
    void advance(double seconds) { kit::RunLoop::main().advance(seconds); }

    std::shared_ptr<MainViewController> shell() const { return delegate ? delegate->mainViewController() : nullptr; }

    // The centre of tab item `index` in screen points.
    kit::Point tabPoint(int index) const
    {
        const kit::Rect screen = kit::Screen::main().bounds();
        double w = screen.width() / 5;
        return {w * index + w / 2, screen.height() - TabbarView::barHeight + 45};
    }

    using Events = std::vector<std::pair<std::string, std::string>>;

    // The (action, message) pairs whose action starts with `prefix`, in their order.
    static Events startingWith(const Events& events, const std::string& prefix)
    {
        Events out;
        for (const auto& e : events)
            if (e.first.starts_with(prefix))
                out.push_back(e);
        return out;
    }

    // Usage events of one action prefix, in the order the collector got them.
    Events eventsStartingWith(const std::string& prefix) { return startingWith(events(), prefix); }

    // Sent usage events whose action starts with `prefix`, in sending order.
    Events sentStartingWith(const std::string& prefix) const { return startingWith(sent, prefix); }

    std::size_t signInRequests() { return server.requestsTo("/api/sign_in").size(); }

    Events sent;
    std::shared_ptr<ScriptedProbe> probe;
    std::shared_ptr<DUAppDelegate> delegate;
};

} // namespace mirel::test
