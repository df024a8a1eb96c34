#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class Application;
class Window;

// Where the app stands: in front and taking input, in front but not taking input (while it
// launches, or while the host window has lost the focus), or out of sight.
enum class ApplicationState { Active, Inactive, Background };

// What the app found for a remote notification, as it reports it back to the sender.
enum class BackgroundFetchResult { NewData, NoData, Failed };

// The completion handed over with a received remote notification. Copies share one call: the
// first call counts and later ones are ignored. When the last copy goes without having been
// called, "no new data" is reported, so the sender never waits for an answer that cannot come.
// Call it on the main thread.
class RemoteNotificationCompletion {
public:
    RemoteNotificationCompletion() = default;
    explicit RemoteNotificationCompletion(std::function<void(BackgroundFetchResult)> handler);

    void operator()(BackgroundFetchResult result) const;
    bool wasCalled() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// One screen a headless run writes to a PNG file: `show` brings it forward (empty: the screen
// as it stands); the file is named "<n>-<name>.png".
struct SnapshotScreen {
    std::string name;
    std::function<void()> show;
};

// The app's side of the application object. The launch callback is the one every app must
// answer; the others do nothing unless the app cares. Every callback runs on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // The app builds its window here and makes it key and visible. The options hold
    // Application::launchURLKey and launchSourceApplicationKey when a URL launched the app.
    // Answering false keeps that URL from being handed to openURL.
    virtual bool didFinishLaunching(Application& app, const Json& launchOptions) = 0;

    // Coming back from the background (not on a cold launch), before didBecomeActive.
    virtual void willEnterForeground(Application& app) {}
    virtual void didBecomeActive(Application& app) {}
    virtual void willResignActive(Application& app) {}
    virtual void didEnterBackground(Application& app) {}
    // The last callback; the process ends after it.
    virtual void willTerminate(Application& app) {}

    // A URL handed to the app by another one (a sign-in or share coming back). The form with
    // the source application is the one the application object calls; by default it answers
    // what the form with the URL alone answers, so an app may implement either.
    virtual bool openURL(Application& app, const std::string& url, const std::string& sourceApplication, const Json& annotation)
    {
        return handleOpenURL(app, url);
    }
    virtual bool handleOpenURL(Application& app, const std::string& url) { return false; }

    // The device token for remote notifications (hexadecimal text), or why there is none.
    virtual void didRegisterForRemoteNotifications(Application& app, const std::string& deviceToken) {}
    virtual void didFailToRegisterForRemoteNotifications(Application& app, const std::string& error) {}
    // A remote notification's payload. The completion should be called once the app has dealt
    // with it; if the app drops it uncalled, "no new data" is reported for it.
    virtual void didReceiveRemoteNotification(Application& app, const Json& userInfo, RemoteNotificationCompletion completion)
    {
        completion(BackgroundFetchResult::NoData);
    }

    // The app's main window, when it keeps one.
    virtual std::shared_ptr<Window> window() const { return nullptr; }

    // Headless runs: the screens to write to PNG files, in order (by default the screen as it
    // stands after launch), and whether the app has what it wanted to show loaded. A headless run
    // waits for this (and for the network and animations to go quiet) up to its time limit.
    virtual std::vector<SnapshotScreen> screensToSnapshot(Application& app);
    virtual bool isReadyForSnapshot(Application& app) { return true; }
};

// The shared application object: it holds the app's delegate, follows what the host reports
// about its window (focus, minimised, closed) and turns it into the delegate's life-cycle
// callbacks, and hands URLs and remote notifications to the delegate. Main thread only.
//
// The states move like this (each arrow is one callback):
//   Inactive --didBecomeActive--> Active --willResignActive--> Inactive
//   Inactive --didEnterBackground--> Background --willEnterForeground--> Inactive
// A cold launch starts Inactive; terminating leaves Active and the foreground first, then calls
// willTerminate once.
class Application {
public:
    static constexpr const char* launchURLKey = "url";
    static constexpr const char* launchSourceApplicationKey = "sourceApplication";

    static Application& shared();

    const std::shared_ptr<ApplicationDelegate>& delegate() const { return m_delegate; }
    ApplicationState applicationState() const { return m_state; }
    bool isLaunched() const { return m_launched; }
    bool isTerminated() const { return m_terminated; }

    // Sets the delegate and launches it: didFinishLaunching, then (when the options carry a URL
    // and the launch answered true) openURL, then the move to the state the host reports.
    // Launching twice is refused. Returns the launch callback's answer.
    bool launch(std::shared_ptr<ApplicationDelegate> delegate, const Json& launchOptions = Json::object());

    // What the host reports about its window. A window that has the focus and is not minimised
    // makes the app active; losing the focus makes it inactive; minimised, it is in the background.
    void setHostFocused(bool focused);
    void setHostMinimised(bool minimised);
    bool isHostFocused() const { return m_hostFocused; }
    bool isHostMinimised() const { return m_hostMinimised; }

    // Ends the app (its window was closed, or the process was asked to stop): the app leaves
    // the foreground, then hears willTerminate, once. Hosts stop their loop when it is done.
    void terminate();

    // Hands a URL to the delegate's openURL; false before launch, after termination, for text
    // that is not a URL (scheme ":" rest), or when the delegate does not take it.
    bool receiveOpenURL(const std::string& url, const std::string& sourceApplication = {}, const Json& annotation = nullptr);
    // "scheme:rest" with a scheme of a letter then letters, digits, "+", "-" or "."; no
    // control characters or blanks.
    static bool isWellFormedURL(const std::string& url);

    // The push service's answer to a registration, handed to the delegate on the next turn of
    // the main loop (the push part's token handler calls these). Nothing reaches a delegate that
    // is not running, or one that replaced the delegate the answer was meant for.
    void deliverDeviceToken(const std::string& deviceToken);
    void deliverDeviceTokenError(const std::string& error);
    bool isRegisteredForRemoteNotifications() const { return m_registeredForRemote; }
    // Delivers a remote notification's payload to the delegate; `handler` hears the result
    // exactly once.
    void receiveRemoteNotification(const Json& userInfo, std::function<void(BackgroundFetchResult)> handler = {});

    // The key window, and the visible windows back to front.
    std::shared_ptr<Window> keyWindow() const;
    std::vector<std::shared_ptr<Window>> windows() const;

    // Forgets the delegate and every state (between tests).
    void resetForTesting();

private:
    Application() = default;
    ApplicationState targetState() const;
    // Walks from the current state to the one the host's reports ask for, one callback at a
    // time; reports arriving during a callback are picked up by the same walk.
    void settle();

    std::shared_ptr<ApplicationDelegate> m_delegate;
    ApplicationState m_state = ApplicationState::Inactive;
    bool m_launched = false;
    bool m_terminating = false;
    bool m_terminated = false;
    bool m_settling = false;
    bool m_hostFocused = true;
    bool m_hostMinimised = false;
    bool m_registeredForRemote = false;
    std::uint64_t m_generation = 0; // bumped by resetForTesting, so stale queued work does nothing
};

} // namespace kit
