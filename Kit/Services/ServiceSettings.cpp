#include "Kit/Services/ServiceSettings.h"

#include <mutex>

namespace kit {

namespace {
struct State {
    bool weChatInstalled = true;
    bool qqInstalled = true;
    bool answersSignIn = false;
    ServiceSettings::ReturnToApp returnToApp;
};

std::mutex g_mutex;

State& state()
{
    static State s;
    return s;
}
} // namespace

bool ServiceSettings::weChatInstalled()
{
    std::lock_guard lock(g_mutex);
    return state().weChatInstalled;
}

void ServiceSettings::setWeChatInstalled(bool installed)
{
    std::lock_guard lock(g_mutex);
    state().weChatInstalled = installed;
}

bool ServiceSettings::qqInstalled()
{
    std::lock_guard lock(g_mutex);
    return state().qqInstalled;
}

void ServiceSettings::setQQInstalled(bool installed)
{
    std::lock_guard lock(g_mutex);
    state().qqInstalled = installed;
}

bool ServiceSettings::answersSignIn()
{
    std::lock_guard lock(g_mutex);
    return state().answersSignIn;
}

void ServiceSettings::setAnswersSignIn(bool answers)
{
    std::lock_guard lock(g_mutex);
    state().answersSignIn = answers;
}

void ServiceSettings::setReturnToApp(ReturnToApp handler)
{
    std::lock_guard lock(g_mutex);
    state().returnToApp = std::move(handler);
}

bool ServiceSettings::returnToApp(const std::string& url)
{
    ReturnToApp handler;
    {
        std::lock_guard lock(g_mutex);
        handler = state().returnToApp;
    }
    return handler ? handler(url) : false;
}

void ServiceSettings::apply(const Json& settings)
{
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
    state() = State{};
}

} // namespace kit
