#include "Main/Duel/DuelViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Timer.h"
#include "Kit/Core/Weak.h"
#include "Kit/Device/UrlOpener.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/About/RegisterProtocolViewController.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/CSCheckNetWorkingStatus.h"
#include "Main/Network/DuelIngModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

namespace {
constexpr const char* kWifiSettingsUrl = "prefs:root=WIFI";
} // namespace

DuelViewController::DuelViewController() = default;

DuelViewController::~DuelViewController()
{
    if (m_launchScrollWindow)
        m_launchScrollWindow->setHidden(true);
    if (m_alertView)
        m_alertView->hidden();
}

void DuelViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    initLaunchScrollWindow();
    setTitle("Mirel");
    view()->setBackgroundColor(hexColor(0xF5F5F5));

    // The square's lists take this area when they come; until then it stays empty.
    m_listArea = std::make_shared<kit::View>(kit::Rect {0, 0, screenWidth(), screenHeight() - topBarsHeight - tabBarHeight});
    m_listArea->setBackgroundColor(hexColor(0xF5F5F5));
    view()->addSubview(m_listArea);

    loadNewMessageHintRequest();

    auto& center = kit::NotificationCenter::defaultCenter();
    m_subscriptions.push_back(center.subscribe(Notifications::GetTemplate, [this](const kit::Notification&) { loadNewAllContentData(); }));
    m_subscriptions.push_back(center.subscribe(Notifications::checkNetworkStatus, [this](const kit::Notification&) { checkNetworkStatusNotification(); }));
    m_pollTimer = kit::Timer::scheduled(newMessagePollSeconds, true, kit::bindWeak(this, &DuelViewController::loadNewMessageHintRequest));

    // A ticket left from an earlier sign-in of this run (the square is built once, at launch,
    // so normally there is none yet and the first page waits for the sign-in).
    if (LoginModel::storedTicket())
        loadNewAllContentData();
}

void DuelViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (m_launchScrollWindow)
        m_launchScrollWindow->setHidden(AppSettings::boolValue(SettingsKeys::isFirstLaunch));
    showMobileDataPromptIfNeeded();
}

void DuelViewController::initLaunchScrollWindow()
{
    const kit::Rect screen = kit::Screen::main().bounds();
    m_launchScrollWindow = std::make_shared<kit::Window>(screen);
    m_launchScrollWindow->setWindowLevel(kit::Window::keyWindowLevel() + 2);
    m_launchScrollWindow->setOpaque(false);
    m_launchScrollWindow->setBackgroundColor(kit::Color::clear());
    m_launchScrollWindow->setHidden(false);
    m_launchLoadView = LaunchLoadView::create(m_launchScrollWindow->bounds());
    m_launchLoadView->setLaunchDelegate(kit::sharedFrom(this));
    m_launchScrollWindow->addSubview(m_launchLoadView);
}

void DuelViewController::loadNewAllContentData()
{
    std::weak_ptr<DuelViewController> weak = kit::weakFrom(this);
    DuelIngModel::getDuelingRecommendgetDuelingFirstPageDataWithLastId(0,
        [weak](bool success, const kit::Json& list, const auto&, const std::shared_ptr<UserInfoModel>& userInfo, std::int64_t,
            const ReplyResult& result) {
            auto self = weak.lock();
            if (!self)
                return;
            if (success) {
                self->m_allContents = list.is_array() ? list : kit::Json::array();
                if (userInfo) {
                    LoginModel::shareLoginModel().userInfoModel = userInfo;
                    kit::NotificationCenter::defaultCenter().post(Notifications::updateUserInfo);
                }
                return;
            }
            if (!ReplyReader::isError(result) && isLoginFirstReply(ReplyReader::replyOf(result)))
                kit::NotificationCenter::defaultCenter().post(Notifications::loginFirst);
        });
    loadNewMessageHintRequest();
}

void DuelViewController::loadNewMessageHintRequest()
{
    std::weak_ptr<DuelViewController> weak = kit::weakFrom(this);
    DuelIngModel::getNewMessageHintRequestWithBlock([weak](bool success, const ReplyResult& result) {
        auto self = weak.lock();
        if (!self)
            return;
        if (ReplyReader::isError(result)) {
            UIUtilTool::showHUD(noNetworkText, 1.0, *self->view());
            return;
        }
        const kit::Json& reply = ReplyReader::replyOf(result);
        if (!success) {
            if (isLoginFirstReply(reply)) {
                kit::NotificationCenter::defaultCenter().post(Notifications::loginFirst);
                return;
            }
            std::string message = replyMessage(reply);
            UIUtilTool::showHUD(message.empty() ? serverErrorText : message, 1.0, *self->view());
            return;
        }
        std::int64_t lastTid = kit::jsonInt64(reply, "last_tid").value_or(0);
        kit::NotificationCenter::defaultCenter().post(Notifications::newMessageHint, lastTid);
    });
}

void DuelViewController::showMobileDataPromptIfNeeded()
{
    if (AppSettings::boolValue(SettingsKeys::isCheck))
        return;
    auto& status = CSCheckNetWorkingStatus::shareCSCheckNetWorkingStaus();
    status.checkTheNetWorkingStatus();
    if (status.netWorkStr == "wifi" || m_alertView)
        return;
    m_alertView = std::make_shared<CSAlertView>(mobileDataTitle, mobileDataMessage,
        kit::sharedFrom(this), "继续下载", "去开启WIFI");
    m_alertView->show();
}

void DuelViewController::closeMobileDataPrompt()
{
    if (!m_alertView)
        return;
    m_alertView->hidden();
    m_alertView.reset();
}

void DuelViewController::checkNetworkStatusNotification()
{
    if (AppSettings::boolValue(SettingsKeys::isCheck))
        return;
    auto& status = CSCheckNetWorkingStatus::shareCSCheckNetWorkingStaus();
    status.checkTheNetWorkingStatus();
    if (status.netWorkStr != "wifi")
        return;
    AppSettings::setBool(SettingsKeys::isCheck, true);
    closeMobileDataPrompt();
}

void DuelViewController::clickedButtonAtIndex(CSAlertView&, std::int32_t buttonIndex)
{
    if (buttonIndex == 0) {
        AppSettings::setBool(SettingsKeys::isCheck, true);
        closeMobileDataPrompt();
        return;
    }
    // The system's Wi-Fi settings, where the platform has them; the prompt stays either way.
    auto& opener = kit::UrlOpener::shared();
    if (opener.canOpenURL(kWifiSettingsUrl))
        opener.openURL(kWifiSettingsUrl);
}

void DuelViewController::launchLoadViewDidFinish(LaunchLoadView& guide)
{
    if (&guide != m_launchLoadView.get())
        return;
    if (m_launchScrollWindow)
        m_launchScrollWindow->setHidden(true);
    m_launchScrollWindow.reset();
    m_launchLoadView.reset();
}

void DuelViewController::showRegisterProtocolPage()
{
    if (m_launchScrollWindow)
        m_launchScrollWindow->setHidden(true);
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<RegisterProtocolViewController>(), true);
}

} // namespace mirel
