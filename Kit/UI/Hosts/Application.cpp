/*
 * Turns what the host reports into delegate callbacks. Reports only set flags; one walk then
 * compares the state those flags ask for with the current one and moves a step at a time, while a
 * settling flag keeps nested reports from starting a second walk. Launching holds that flag until
 * the delegate has its launch and URL callbacks. Push answers are queued on the main loop with a
 * generation number, so a reset makes the queued ones void.
 */
#include "Kit/UI/Hosts/Application.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Views/Window.h"

#include <cctype>

namespace kit {

// ---- RemoteNotificationCompletion

struct RemoteNotificationCompletion::State {
    std::function<void(BackgroundFetchResult)> handler;
    bool called = false;
    // Runs when the last copy of the completion goes, which is what guarantees the sender an
    // answer.
    ~State()
    {
        if (!called && handler)
            handler(BackgroundFetchResult::NoData);
    }
};

RemoteNotificationCompletion::RemoteNotificationCompletion(std::function<void(BackgroundFetchResult)> handler)
    : m_state(std::make_shared<State>())
{
    m_state->handler = std::move(handler);
}

void RemoteNotificationCompletion::operator()(BackgroundFetchResult result) const
{
    if (!m_state || m_state->called)
        return;
    // Marked before the handler runs, so a handler that calls the completion again is ignored.
    m_state->called = true;
    if (m_state->handler)
        m_state->handler(result);
}

bool RemoteNotificationCompletion::wasCalled() const { return m_state && m_state->called; }

// ---- ApplicationDelegate

std::vector<SnapshotScreen> ApplicationDelegate::screensToSnapshot(Application&) { return {{"screen", {}}}; }

// ---- Application

Application& Application::shared()
{
    static Application application;
    return application;
}

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate, const Json& launchOptions)
{
    if (m_launched || !delegate)
        return false;
    m_delegate = std::move(delegate);
    m_launched = true;
    m_state = ApplicationState::Inactive;
    // A local owner keeps the delegate alive through its own callbacks, even if one of them leads
    // to resetForTesting dropping m_delegate. The other methods that call the delegate do the
    // same.
    auto keep = m_delegate;
    Json options = launchOptions.is_object() ? launchOptions : Json::object();
    m_settling = true; // host reports during the launch wait for its end
    bool answer = keep->didFinishLaunching(*this, options);
    if (auto window = keep->window())
        Window::setMainWindow(window);
    // The URL arrives while the state is still Inactive, before didBecomeActive. A delegate that
    // answered false or terminated the app during the launch does not get it.
    if (answer && !m_terminating) {
        auto url = jsonString(options, launchURLKey);
        if (url && isWellFormedURL(*url))
            keep->openURL(*this, *url, jsonString(options, launchSourceApplicationKey).value_or(""), nullptr);
    }
    m_settling = false;
    settle();
    return answer;
}

// Terminating or being minimised outranks the focus: a minimised window that still reports focus
// gives Background.
ApplicationState Application::targetState() const
{
    if (m_terminating || m_hostMinimised)
        return ApplicationState::Background;
    return m_hostFocused ? ApplicationState::Active : ApplicationState::Inactive;
}

// The target is read again on every pass, so a report made inside a callback, whose own call to
// settle returns at once, still takes effect here. Minimising an active app takes two passes:
// Active to Inactive with willResignActive, then Inactive to Background with didEnterBackground.
void Application::settle()
{
    if (m_settling || !m_launched || m_terminated)
        return;
    m_settling = true;
    auto keep = m_delegate;
    for (;;) {
        ApplicationState target = targetState();
        if (target == m_state)
            break;
        // One step at a time: the state is updated before the callback, so a delegate that
        // asks for the state inside its callback sees where the app is going.
        switch (m_state) {
        case ApplicationState::Active:
            m_state = ApplicationState::Inactive;
            keep->willResignActive(*this);
            break;
        case ApplicationState::Inactive:
            if (target == ApplicationState::Active) {
                m_state = ApplicationState::Active;
                keep->didBecomeActive(*this);
            } else {
                m_state = ApplicationState::Background;
                keep->didEnterBackground(*this);
            }
            break;
        case ApplicationState::Background:
            // Goes through Inactive even when the target is Active; the next pass then calls
            // didBecomeActive.
            m_state = ApplicationState::Inactive;
            keep->willEnterForeground(*this);
            break;
        }
    }
    // Reached only after the walk has arrived at the target, which is Background when terminating,
    // so willTerminate follows didEnterBackground. The flag is set first, so isTerminated already
    // answers true inside the callback.
    if (m_terminating && !m_terminated) {
        m_terminated = true;
        keep->willTerminate(*this);
    }
    m_settling = false;
}

void Application::setHostFocused(bool focused)
{
    m_hostFocused = focused;
    settle();
}

void Application::setHostMinimised(bool minimised)
{
    m_hostMinimised = minimised;
    settle();
}

void Application::terminate()
{
    if (m_terminating)
        return;
    m_terminating = true;
    // Without a launch there is no delegate to tell, so the app counts as terminated at once.
    if (!m_launched) {
        m_terminated = true;
        return;
    }
    // When terminate is called from inside a callback this returns at once, and the walk or launch
    // already under way finishes the job.
    settle();
}

// With "app:x" the colon is at 3 and something follows it, so it passes; ":x" and "app:" are
// refused, as is "1a:x" for its first character.
bool Application::isWellFormedURL(const std::string& url)
{
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= url.size())
        return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
            return false;
    }
    for (char c : url) {
        // The cast keeps bytes above 127 from turning negative; they pass this check, so UTF-8
        // text after the scheme is accepted.
        auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u == 127)
            return false;
    }
    return true;
}

bool Application::receiveOpenURL(const std::string& url, const std::string& sourceApplication, const Json& annotation)
{
    // URLs are refused as soon as termination begins, while tokens and notifications are still
    // delivered until it is complete.
    if (!m_launched || m_terminating || !isWellFormedURL(url))
        return false;
    auto keep = m_delegate;
    return keep->openURL(*this, url, sourceApplication, annotation);
}

void Application::deliverDeviceToken(const std::string& deviceToken)
{
    // Taken now and compared when the queued work runs: after a reset the numbers differ, so the
    // token cannot reach a delegate launched later.
    std::uint64_t generation = m_generation;
    dispatchMainAsync([this, generation, deviceToken] {
        if (generation != m_generation || !m_launched || m_terminated)
            return;
        auto keep = m_delegate;
        m_registeredForRemote = true;
        keep->didRegisterForRemoteNotifications(*this, deviceToken);
    });
}

void Application::deliverDeviceTokenError(const std::string& error)
{
    std::uint64_t generation = m_generation;
    dispatchMainAsync([this, generation, error] {
        if (generation != m_generation || !m_launched || m_terminated)
            return;
        auto keep = m_delegate;
        keep->didFailToRegisterForRemoteNotifications(*this, error);
    });
}

void Application::receiveRemoteNotification(const Json& userInfo, std::function<void(BackgroundFetchResult)> handler)
{
    // Wrapped before the checks, so the refusal below and the delegate's answer go through the
    // same call-once rule.
    RemoteNotificationCompletion completion(std::move(handler));
    if (!m_launched || m_terminated) {
        completion(BackgroundFetchResult::Failed);
        return;
    }
    auto keep = m_delegate;
    keep->didReceiveRemoteNotification(*this, userInfo, completion);
}

std::shared_ptr<Window> Application::keyWindow() const { return Window::keyWindow(); }

std::vector<std::shared_ptr<Window>> Application::windows() const { return Window::visibleWindows(); }

void Application::resetForTesting()
{
    m_delegate.reset();
    m_state = ApplicationState::Inactive;
    m_launched = false;
    m_terminating = false;
    m_terminated = false;
    m_settling = false;
    m_hostFocused = true;
    m_hostMinimised = false;
    m_registeredForRemote = false;
    // Counted up rather than cleared like the rest, since going back to 0 could match work queued
    // earlier.
    ++m_generation;
}

} // namespace kit
