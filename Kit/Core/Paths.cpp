/*
 * Works out where the app's folders live and makes each one when it is asked for. The home is a
 * process-wide value under a mutex, either set explicitly or taken from the environment on first
 * use; the folder getters build on it, while resources are looked up separately and never created.
 */
#include "Kit/Core/Paths.h"

#include "Kit/Core/Files.h"

#include <cstdlib>
#include <mutex>

namespace kit {

namespace fs = std::filesystem;

namespace {
std::mutex g_pathsMutex;
fs::path g_home;

// The app's folders are private to the user: they hold the device id and the session.
fs::path ensure(const fs::path& p)
{
    createPrivateDirectories(p);
    return p;
}
} // namespace

fs::path Paths::defaultHome()
{
    // A variable that is set but empty counts as unset, here and in the steps below.
    if (const char* env = std::getenv("MIREL_HOME"); env && *env)
        return env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "mirel";
    if (const char* h = std::getenv("HOME"); h && *h)
        return fs::path(h) / ".local/share/mirel";
    return fs::temp_directory_path() / "mirel";
}

void Paths::setHome(const fs::path& home)
{
    std::lock_guard lock(g_pathsMutex);
    g_home = home;
}

fs::path Paths::homePath()
{
    std::lock_guard lock(g_pathsMutex);
    // The default is kept once found, so later environment changes have no effect. Setting an
    // empty home makes the next call work it out again.
    if (g_home.empty())
        g_home = defaultHome();
    return g_home;
}

fs::path Paths::home()
{
    return ensure(homePath());
}

fs::path Paths::documents() { return ensure(home() / "Documents"); }
fs::path Paths::library() { return ensure(home() / "Library"); }
fs::path Paths::preferences() { return ensure(home() / "Library/Preferences"); }
fs::path Paths::caches() { return ensure(home() / "Library/Caches"); }
fs::path Paths::photoLibrary() { return ensure(home() / "PhotoLibrary"); }
fs::path Paths::outbox() { return ensure(home() / "Outbox"); }

fs::path Paths::resources()
{
    if (const char* env = std::getenv("MIREL_RESOURCES"); env && *env)
        return env;
#ifdef MIREL_SOURCE_DIR
    return fs::path(MIREL_SOURCE_DIR) / "Resources";
#else
    return fs::current_path() / "Resources";
#endif
}

} // namespace kit
