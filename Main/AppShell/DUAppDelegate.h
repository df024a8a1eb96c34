#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/UI/Hosts/Application.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {
class Window;
}

namespace mirel {

class MainViewController;

// The app's delegate. Launching sets up the session's device identifier, shows the window with
// the tab shell, registers with WeChat, QQ and the analytics service, signs in and creates the
// local picture tables, in that order and without waiting for any reply. Afterwards it hands on
// the push token, push messages and returning URLs, and reports usage when the app comes to the
// foreground or becomes active. Main thread only.
class DUAppDelegate : public kit::ApplicationDelegate, public std::enable_shared_from_this<DUAppDelegate> {
public:
    // The tag the push part files this device under.
    static constexpr const char* pushTag = "Mirelka";

    DUAppDelegate();
    ~DUAppDelegate() override;

    bool didFinishLaunching(kit::Application& app, const kit::Json& launchOptions) override;
    void willEnterForeground(kit::Application& app) override;
    void didBecomeActive(kit::Application& app) override;
    void willResignActive(kit::Application&) override {}
    void didEnterBackground(kit::Application&) override {}
    void willTerminate(kit::Application&) override {}

    bool handleOpenURL(kit::Application& app, const std::string& url) override;
    bool openURL(kit::Application& app, const std::string& url, const std::string& sourceApplication, const kit::Json& annotation) override;

    // The push service's token: registered with the push part, then the device is filed under
    // the feedback conversation's alias.
    void didRegisterForRemoteNotifications(kit::Application& app, const std::string& deviceToken) override;
    // The payload goes to the feedback part; the completion is called once, with new data when
    // the message carried a feedback reply.
    void didReceiveRemoteNotification(kit::Application& app, const kit::Json& userInfo, kit::RemoteNotificationCompletion completion) override;

    std::shared_ptr<kit::Window> window() const override { return m_window; }
    std::shared_ptr<MainViewController> mainViewController() const;

    // Headless runs: the first-launch guide over the shell as it stands, then each tab's first
    // screen (and, with MIREL_SNAPSHOT_THREAD set, a picture duel's thread from the square);
    // ready once the sign-in has come to an end either way.
    std::vector<kit::SnapshotScreen> screensToSnapshot(kit::Application& app) override;
    bool isReadyForSnapshot(kit::Application& app) override;

    // The sign-in (also the shell's retry).
    void loginDueling();
    // Creates the recently used, favourites and made tables where missing.
    void initDatabase();
    // The downloaded pictures' disk store bounded as the configuration says, the favourites kept.
    void boundDownloadedPictures();
    // Sends Documents/error.log, when there is one, as an "app_crash" usage event and deletes
    // it once the collector has it. Nothing in the app calls it yet.
    void postErrorLog();
    // A new random UUID text.
    static std::string uuid();
    // The running app's delegate, or none before launch (or when another delegate runs, as in
    // tests). It lives with the shell, above the tools and the network layer that screens use.
    static std::shared_ptr<DUAppDelegate> current();

    // The three count events of an activation: files in Documents/publish/, then the rows of
    // the recently used and the favourites lists.
    void sendActivityCounts();

private:
    void connectServices();
    void registerForPushMessages();

    std::shared_ptr<kit::Window> m_window;
    bool m_signInSettled = false;
    // Last, so the observations end before anything they touch is destroyed.
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
