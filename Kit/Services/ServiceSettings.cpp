#include "Kit/Services/ServiceSettings.h"

#include <mutex>

namespace kit {

namespace {
struct SettingsState {
    bool weChatInstalled = true;
    bool qqInstalled = true;
    bool answersSignIn = false;
    ServiceSettings::ReturnToApp returnToApp;
};

std::mutex g_mutex;

// The caller must hold g_mutex for as long as it uses the reference.
SettingsState& settingsState()
{
    static SettingsState s;
    return s;
}
} // namespace

bool ServiceSettings::weChatInstalled()
{
    std::lock_guard lock(g_mutex);
    return settingsState().weChatInstalled;
}

void ServiceSettings::setWeChatInstalled(bool installed)
{
    std::lock_guard lock(g_mutex);
    settingsState().weChatInstalled = installed;
}

bool ServiceSettings::qqInstalled()
{
    std::lock_guard lock(g_mutex);
    return settingsState().qqInstalled;
}

void ServiceSettings::setQQInstalled(bool installed)
{
    std::lock_guard lock(g_mutex);
    settingsState().qqInstalled = installed;
}

bool ServiceSettings::answersSignIn()
{
    std::lock_guard lock(g_mutex);
    return settingsState().answersSignIn;
}

void ServiceSettings::setAnswersSignIn(bool answers)
{
    std::lock_guard lock(g_mutex);
    settingsState().answersSignIn = answers;
}

void ServiceSettings::setReturnToApp(ReturnToApp handler)
{
    std::lock_guard lock(g_mutex);
    settingsState().returnToApp = std::move(handler);
}

bool ServiceSettings::returnToApp(const std::string& url)
{
    ReturnToApp handler;
    {
        std::lock_guard lock(g_mutex);
        // Copied so the handler runs unlocked: handling a URL may read or change these settings,
        // which would lock the same non-recursive mutex again.
        handler = settingsState().returnToApp;
    }
    return handler ? handler(url) : false;
}

void ServiceSettings::apply(const Json& settings)
{
    // The condition tests whether a value was found, not what it is, so an explicit false is
    // applied. No lock is held here since each setter takes it.
    if (auto v = jsonBool(settings, "wechatInstalled"))
        setWeChatInstalled(*v);
    if (auto v = jsonBool(settings, "qqInstalled"))
        setQQInstalled(*v);
    if (auto v = jsonBool(settings, "answerSignIn"))
        setAnswersSignIn(*v);
}

void ServiceSettings::resetForTesting()
{
    std::lock_guard lock(g_mutex);
    settingsState() = SettingsState{};
}

} // namespace kit
