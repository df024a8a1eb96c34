/*
 * Gives a test a private home folder and puts the process-wide objects back to a starting state.
 * The constructor makes the folder, points the app at it, then resets the shared objects and
 * installs the standard screens; the destructor stops leftover work and deletes the folder. Since
 * that state is shared, only one home should be alive at a time.
 */
#include "Support/TestEnvironment.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Device/UrlOpener.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/Services/AnalyticsFeedback.h"
#include "Kit/Services/AnalyticsPush.h"
#include "Kit/Services/AnalyticsStatistics.h"
#include "Kit/Services/OnlineSettings.h"
#include "Kit/Services/QQAuth.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceSettings.h"
#include "Kit/Services/WeChatApi.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/RecordingUrlOpener.h"
#include "Main/AppShell/StandardOpenings.h"
#include "Main/Openings/NewPostOpening.h"
#include "Main/Openings/PostOpening.h"
#include "Main/Openings/ThemeOpening.h"

#include <random>
#include <unistd.h>

namespace kit::test {

TemporaryHome::TemporaryHome()
{
    // The process id and a random number keep test programs running side by side, and tests within
    // one, out of each other's folders.
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() / ("mirel-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
    // Comes before the resets, so that settings reloaded below are looked for in the new, empty
    // folder.
    Paths::setHome(m_path);
    RunLoop::main().bindToCurrentThread();
    RunLoop::main().resetForTesting();
    NotificationCenter::defaultCenter().resetForTesting();
    // After the notification centre's reset: the cache listens for memory warnings again.
    ImageCache::shared().resetForTesting();
    ImageDownloader::shared().resetForTesting();
    UserDefaults::standard().reload();
    kit::driver::resetInterfaceForTesting();
    resetServices();
    // What the launch installs: every test starts with the app's own screens behind the
    // opening seams, whatever an earlier test put there to record taps.
    mirel::postScreens() = {};
    mirel::themeScreens() = {};
    mirel::newPostScreens() = {};
    mirel::installStandardOpenings();
}

void TemporaryHome::resetServices()
{
    // Runs only when a home is made, so calls recorded by a test stay readable until the next one
    // starts.
    ServiceRecorder::shared().clear();
    ServiceSettings::resetForTesting();
    WeChatApi::resetForTesting();
    QQAuth::resetForTesting();
    AnalyticsStatistics::shared().resetForTesting();
    AnalyticsPush::shared().resetForTesting();
    AnalyticsFeedback::shared().resetForTesting();
    OnlineSettings::shared().resetForTesting();
    // Undoes a refusal that an earlier test may have set.
    PhotoLibrary::shared().setAccessAllowed(true);
    // No test opens a real browser: URLs are only recorded.
    UrlOpener::setShared(std::make_shared<RecordingUrlOpener>());
}

TemporaryHome::~TemporaryHome()
{
    // Downloads, cache and main loop are reset while the folder still exists.
    ImageDownloader::shared().resetForTesting();
    ImageCache::shared().resetForTesting();
    RunLoop::main().resetForTesting();
    kit::driver::resetInterfaceForTesting();
    std::error_code ec;
    // The error code form does not throw when deleting fails; an exception leaving a destructor
    // would end the test program.
    std::filesystem::remove_all(m_path, ec);
}

} // namespace kit::test
