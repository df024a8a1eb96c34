#include "Main/AppShell/DUAppDelegate.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/TemporaryFiles.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Core/Uuid.h"
#include "Kit/Device/AdvertisingIdentifier.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Services/AnalyticsFeedback.h"
#include "Kit/Services/AnalyticsPush.h"
#include "Kit/Services/AnalyticsStatistics.h"
#include "Kit/Services/OnlineSettings.h"
#include "Kit/Services/ServiceSettings.h"
#include "Kit/UI/Hosts/HeadlessHost.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/AppShell/FirstLaunchGuide.h"
#include "Main/AppShell/MainViewController.h"
#include "Main/AppShell/StandardOpenings.h"
#include "Main/AppShell/TabbarView.h"
#include "Main/Duel/DuelViewController.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Openings/PostOpening.h"
#include "Main/Share/KXOpenURLManager.h"
#include "Main/Share/QQConnect.h"
#include "Main/Share/WeChatConnect.h"
#include "Main/Store/CollectionModel.h"
#include "Main/Store/LocalPictureTable.h"
#include "Main/Store/MadeManager.h"
#include "Main/Store/MyFavoriteManager.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/KXCommon.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace mirel {

namespace {
constexpr const char* kPublishFolder = "publish";
constexpr const char* kErrorLogName = "error.log";

std::size_t rowCount(const std::optional<LocalSaveModelPicList>& rows)
{
    return rows ? rows->size() : 0;
}

} // namespace

DUAppDelegate::DUAppDelegate()
{
    // The headless host waits for the sign-in to end one way or the other before it draws.
    auto& center = kit::NotificationCenter::defaultCenter();
    m_subscriptions.push_back(center.subscribe(Notifications::GetTemplate, [this](const kit::Notification&) { m_signInSettled = true; }));
    m_subscriptions.push_back(center.subscribe(Notifications::loginFirst, [this](const kit::Notification&) { m_signInSettled = true; }));
}

DUAppDelegate::~DUAppDelegate() = default;

std::shared_ptr<DUAppDelegate> DUAppDelegate::current()
{
    return std::dynamic_pointer_cast<DUAppDelegate>(kit::Application::shared().delegate());
}

std::shared_ptr<MainViewController> DUAppDelegate::mainViewController() const
{
    return m_window ? std::dynamic_pointer_cast<MainViewController>(m_window->rootViewController()) : nullptr;
}

void DUAppDelegate::connectServices()
{
    const AppConfig& config = AppConfig::shared();
    kit::ServiceSettings::apply(config.serviceSettings);
    // Another app coming back (a QQ sign-in) takes the same path as a URL the platform opens.
    kit::ServiceSettings::setReturnToApp([](const std::string& url) { return kit::Application::shared().receiveOpenURL(url); });
    // The push service answers a registration with the device token through the application.
    kit::AnalyticsPush::shared().setDeviceTokenHandler([](const std::string& token) { kit::Application::shared().deliverDeviceToken(token); });
    QQConnect::Messages messages;
    messages.showGlobalHUD = [](const std::string& text, std::int64_t style, std::int64_t seconds) {
        KXCommon::showGlobalHUDWithText(text, static_cast<std::int32_t>(style), static_cast<std::int32_t>(seconds));
    };
    messages.showAlertMessage = [](const std::string& text) { KXCommon::showAlertMessage(text); };
    QQConnect::sharedInstance().setMessages(std::move(messages));
}

bool DUAppDelegate::didFinishLaunching(kit::Application&, const kit::Json& launchOptions)
{
    installStandardOpenings();
    connectServices();
    const AppConfig& config = AppConfig::shared();
    LoginModel& session = LoginModel::shareLoginModel();
    // Half-written files of a run that was killed mid-write (settings, the album, the image
    // cache...), off the main thread: only those whose writer has ended go, never a write in
    // flight of this run or of another app process on the same home. The nameless older form
    // goes only beside the files earlier builds wrote so.
    std::vector<std::filesystem::path> ownFiles {kit::UserDefaults::standard().filePath(), kit::Keychain::filePath(),
        kit::AdvertisingIdentifier::filePath(), SQLiteManager::databasePath()};
    kit::dispatchGlobalAsync(kit::QueuePriority::Background, [home = kit::Paths::home(), ownFiles = std::move(ownFiles)] {
        if (std::size_t removed = kit::removeStaleTemporaryFiles(home, ownFiles))
            std::fprintf(stderr, "mirel: removed %zu half-written file%s left by an earlier run\n", removed, removed == 1 ? "" : "s");
    });

    // The device identifier, and a session that starts afresh with every launch.
    std::string identifier = kit::AdvertisingIdentifier::identifier();
    AppSettings::setBool(SettingsKeys::isCheck, false);
    session.deviceTokenStr = identifier;
    AppSettings::setString(SettingsKeys::deviceTokenStr, identifier);
    AppSettings::remove(SettingsKeys::ticketStr);

    // The window and the shell before anything is sent, so the first pages can show at once.
    m_window = std::make_shared<kit::Window>(kit::Screen::main().bounds());
    m_window->setBackgroundColor(kit::Color::white());
    m_window->setRootViewController(std::make_shared<MainViewController>());
    m_window->makeKeyAndVisible();

    // The share apps. Neither registration needs a secret, so none is passed.
    WeChatConnect::sharedWeChat().registerWithAppKey(config.weChatAppId, "", std::nullopt);
    QQConnect::sharedInstance().registerWithAppKey(config.qqAppId, "", std::nullopt);

    // The analytics service's push part and statistics.
    kit::AnalyticsPush::shared().startWithAppkey(config.analyticsAppKey, launchOptions);
    auto& statistics = kit::AnalyticsStatistics::shared();
    statistics.setLogEnabled(true);
    statistics.setAppVersion(config.appVersion);
    statistics.startWithAppkey(config.analyticsAppKey, 0, std::nullopt);
    statistics.updateOnlineConfig();
    registerForPushMessages();

    // The sign-in; its reply comes later, on the main loop.
    loginDueling();

    // Feedback and the online settings.
    kit::AnalyticsFeedback::shared().setAppkey(config.analyticsAppKey);
    kit::OnlineSettings::shared().update(config.analyticsAppKey);

    // The tables last, so nothing before it depends on the tables.
    initDatabase();
    return true;
}

void DUAppDelegate::registerForPushMessages()
{
    auto& push = kit::AnalyticsPush::shared();
    kit::NotificationAction accept;
    accept.identifier = "action1_identifier";
    accept.title = "Accept";
    accept.activationMode = kit::NotificationAction::Activation::Foreground;
    kit::NotificationAction reject;
    reject.identifier = "action2_identifier";
    reject.title = "Reject";
    reject.activationMode = kit::NotificationAction::Activation::Background;
    reject.authenticationRequired = true;
    reject.destructive = true;
    kit::NotificationCategory category {"category1", {accept, reject}};
    push.registerRemoteNotificationSettings(kit::AnalyticsPush::Badge | kit::AnalyticsPush::Sound | kit::AnalyticsPush::Alert, {category});
    push.addTag(pushTag, {});
    push.setBadgeClear(false);
    push.setLogEnabled(true);
}

void DUAppDelegate::loginDueling()
{
    LoginModel::shareLoginModel().signIn();
}

void DUAppDelegate::initDatabase()
{
    SQLiteManager& store = SQLiteManager::shareSQLiteManager();
    store.initNearByDatabase();
    store.initMyFavoriteDatabase();
    store.initMadeDatabase();
    // A made row whose picture never reached its file would show as a blank tile.
    MadeManager::removeRowsWithoutPicture();
    boundDownloadedPictures();
}

void DUAppDelegate::boundDownloadedPictures()
{
    const AppConfig& config = AppConfig::shared();
    auto& cache = kit::ImageCache::shared();
    kit::ImageCache::DiskLimits limits;
    if (config.imageCacheMegabytes)
        limits.maxBytes = static_cast<std::uint64_t>(*config.imageCacheMegabytes * 1024 * 1024);
    if (config.imageCacheDays)
        limits.maxAge = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::duration<double, std::ratio<86400>>(*config.imageCacheDays));
    cache.setDiskLimits(limits);
    // A favourite of a server picture is kept by its address: its file is the download's, and the
    // user counts on it as their own, so the bound never takes it.
    cache.setKeptAddresses(&MyFavoriteManager::collectedAddresses);
    // A home from before the downloads' folder keeps its downloads beside the made and picked
    // pictures; what no list names is sorted into the bounded folder once (the kit's record says
    // when), and what any list names stays.
    cache.setListedKeys(&LocalPictureTable::everyKeyOnOwnConnection);
    // What earlier runs left is counted (and what is past the age goes) on the store's own thread.
    cache.sweepDisk();
}

void DUAppDelegate::willEnterForeground(kit::Application&)
{
    kit::NotificationCenter::defaultCenter().post(Notifications::checkNetworkStatus);
    kit::AnalyticsStatistics::shared().updateOnlineConfig();
    LogRequestModel::postJsonLogWithAction(LogAction::startup_splash, std::string());
}

void DUAppDelegate::didBecomeActive(kit::Application&)
{
    sendActivityCounts();
}

void DUAppDelegate::sendActivityCounts()
{
    std::size_t made = CollectionModel::getImageFileNameListSortWithModificaitonForDirName(kPublishFolder).size();
    kit::OnlineSettings::shared().update(AppConfig::shared().analyticsAppKey);
    LogRequestModel::postJsonLogWithAction(LogAction::my_combination_count, kit::format("%lu", made));
    // The event names speak of the recently used list and the favourites, so they carry those
    // lists' sizes.
    SQLiteManager& store = SQLiteManager::shareSQLiteManager();
    LogRequestModel::postJsonLogWithAction(LogAction::my_recent_count, kit::format("%lu", rowCount(store.findAllNearByManager())));
    LogRequestModel::postJsonLogWithAction(LogAction::my_star_count, kit::format("%lu", rowCount(store.findAllMyFavoriteManager())));
}

void DUAppDelegate::postErrorLog()
{
    std::filesystem::path file = kit::Paths::documents() / kErrorLogName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return;
    auto text = kit::readFile(file);
    if (!text)
        return;
    LogRequestModel::postJsonLogWithAction(LogAction::app_crash, kit::sanitizeUtf8(*text),
        [file](bool success, const ReplyResult&) {
            std::error_code ec;
            if (success && std::filesystem::exists(file, ec))
                std::filesystem::remove(file, ec);
        });
}

std::string DUAppDelegate::uuid()
{
    return kit::makeUuid();
}

bool DUAppDelegate::handleOpenURL(kit::Application&, const std::string& url)
{
    return KXOpenURLManager::defaultManager().openURL(url);
}

bool DUAppDelegate::openURL(kit::Application&, const std::string& url, const std::string&, const kit::Json&)
{
    return KXOpenURLManager::defaultManager().openURL(url);
}

void DUAppDelegate::didRegisterForRemoteNotifications(kit::Application&, const std::string& deviceToken)
{
    auto& push = kit::AnalyticsPush::shared();
    push.registerDeviceToken(deviceToken);
    auto& feedback = kit::AnalyticsFeedback::shared();
    push.addAlias(feedback.userId(), kit::AnalyticsFeedback::messageType, {});
}

void DUAppDelegate::didReceiveRemoteNotification(kit::Application&, const kit::Json& userInfo, kit::RemoteNotificationCompletion completion)
{
    bool feedbackReply = kit::AnalyticsFeedback::shared().didReceiveRemoteNotification(userInfo);
    // The sender waits for an answer: give it once, now that the message has been handed on.
    completion(feedbackReply ? kit::BackgroundFetchResult::NewData : kit::BackgroundFetchResult::NoData);
}

bool DUAppDelegate::isReadyForSnapshot(kit::Application&)
{
    return m_signInSettled;
}

std::vector<kit::SnapshotScreen> DUAppDelegate::screensToSnapshot(kit::Application& app)
{
    std::vector<kit::SnapshotScreen> screens;
    screens.push_back({"start", {}});
    std::weak_ptr<DUAppDelegate> weak = weak_from_this();
    auto guideOf = [](const std::shared_ptr<DUAppDelegate>& self) -> std::shared_ptr<FirstLaunchGuide> {
        auto shell = self ? self->mainViewController() : nullptr;
        return shell ? shell->firstLaunchGuide() : nullptr;
    };
    // A newcomer's guide ends on the page with the agreement and the way in.
    auto firstGuide = guideOf(weak.lock());
    if (firstGuide && firstGuide->window() && !firstGuide->window()->isHidden()) {
        screens.push_back({"guide", [weak, guideOf] {
            auto guide = guideOf(weak.lock());
            if (!guide || !guide->guide())
                return;
            auto& scroll = *guide->guide()->scrollView();
            scroll.setContentOffset({scroll.contentSize().width - scroll.bounds().width(), 0});
        }});
    }
    const auto& tabs = MainViewController::tabs();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        screens.push_back({"tab" + std::to_string(i), [weak, i, guideOf] {
            auto self = weak.lock();
            auto shell = self ? self->mainViewController() : nullptr;
            if (!shell)
                return;
            // The tabs are drawn as a user who has passed the guide sees them; the guide's
            // setting is left as it was.
            auto guide = guideOf(self);
            if (guide && guide->window())
                guide->window()->setHidden(true);
            shell->tabBarView()->selectItem(static_cast<int>(i));
        }});
    }
    // With MIREL_SNAPSHOT_THREAD set, one screen more: the square's picture duel with the most
    // replies among its first page, opened as a tap opens it and drawn once the thread is still
    // (its floors' pictures loaded) or after 20 s. A headless run then measures a thread too.
    if (const char* thread = std::getenv("MIREL_SNAPSHOT_THREAD"); thread && *thread) {
        kit::Application* application = &app;
        screens.push_back({"thread", [weak, guideOf, application] {
            auto self = weak.lock();
            auto shell = self ? self->mainViewController() : nullptr;
            auto stack = shell ? shell->navigationControllerAt(0) : nullptr;
            auto duel = stack ? std::dynamic_pointer_cast<DuelViewController>(stack->viewControllers().front()) : nullptr;
            if (!duel)
                return;
            // The square comes back to the front, with the guide put away as for the tabs.
            shell->tabBarView()->selectItem(0);
            if (auto guide = guideOf(self); guide && guide->window())
                guide->window()->setHidden(true);
            std::shared_ptr<PostListModel> chosen;
            for (const auto& post : duel->allContents())
                if (post && post->type == 1 && (!chosen || post->comment_num > chosen->comment_num))
                    chosen = post;
            if (!chosen) {
                std::fprintf(stderr, "mirel: headless: the square shows no picture duel to open\n");
                return;
            }
            openPost(*stack, *chosen);
            kit::HeadlessHost::waitUntilQuiet(*application, 20);
        }});
    }
    return screens;
}

} // namespace mirel
