/*
 * Records each URL given to openURL and hands web addresses to xdg-open when a display is set.
 * canOpenURL and launch are virtual, so a replacement opener changes the answers while the
 * recording stays. One mutex guards the shared slot, another each opener's record.
 */
#include "Kit/Device/UrlOpener.h"

#include "Kit/Core/ParsedUrl.h"

#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace kit {

namespace {
std::mutex g_sharedMutex;

std::shared_ptr<UrlOpener>& sharedSlot()
{
    static std::shared_ptr<UrlOpener> slot = std::make_shared<UrlOpener>();
    return slot;
}

bool hasDisplay()
{
    // A variable set to an empty string counts as no display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}
} // namespace

UrlOpener& UrlOpener::shared()
{
    std::lock_guard lock(g_sharedMutex);
    return *sharedSlot();
}

void UrlOpener::setShared(std::shared_ptr<UrlOpener> opener)
{
    std::lock_guard lock(g_sharedMutex);
    sharedSlot() = opener ? std::move(opener) : std::make_shared<UrlOpener>();
}

bool UrlOpener::isWebURL(const std::string& url)
{
    if (url.size() > 8192)
        return false;
    auto parts = ParsedUrl::parse(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

bool UrlOpener::canOpenURL(const std::string& url)
{
    return isWebURL(url) && hasDisplay();
}

bool UrlOpener::openURL(const std::string& url)
{
    {
        // Released before canOpenURL and launch, so an override may call openedURLs without
        // deadlocking.
        std::lock_guard lock(m_mutex);
        m_opened.push_back(url);
    }
    return canOpenURL(url) && launch(url);
}

std::vector<std::string> UrlOpener::openedURLs() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

bool UrlOpener::launch(const std::string& url)
{
    // Checked again here: only a web address ever reaches another program.
    if (!isWebURL(url))
        return false;
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // Success means only that xdg-open started; its exit status is not looked at.
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    // xdg-open returns once the browser has the address; reap it without holding anyone up.
    std::thread([pid] {
        // Without this wait the ended child would stay a zombie for as long as the app runs.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

} // namespace kit
