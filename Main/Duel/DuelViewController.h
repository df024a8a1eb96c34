#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Core/NotificationCenter.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Widgets/CSAlertView.h"
#include "Main/AppShell/LaunchLoadView.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kit {
class Timer;
class Window;
struct Notification;
} // namespace kit

namespace mirel {

// The duel square, root of the first tab ("Mirel"). Here it does what the rest of the app counts
// on: it hosts the first-launch guide in a window of its own, loads its first page once a ticket
// is there, polls the server for the newest-topic marker (at load and every 1800 seconds) and
// announces it with "newMessageHint", and asks once per run whether to go on over mobile data.
// The square's lists come with the duel screens.
class DuelViewController : public BaseViewController, public LaunchLoadViewDelegate, public CSAlertViewDelegate {
public:
    static constexpr double newMessagePollSeconds = 1800;
    static constexpr const char* mobileDataTitle = "WiFi（无线网络）未连接";
    static constexpr const char* mobileDataMessage = "非WiFi网络下载表情会消耗一定流量，确认继续下载？";
    static constexpr const char* noNetworkText = "获取Mirel数据失败：没有网络！";
    static constexpr const char* serverErrorText = "抱歉，服务器出错啦！";

    DuelViewController();
    ~DuelViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The guide's window: screen-sized, two levels above the key window, shown.
    void initLaunchScrollWindow();
    // "GetTemplateNotification": the first page again, now with the ticket.
    void loadNewAllContentData();
    // "checkNetworkStatus": while the mobile-data question is open, looks at the network again;
    // on Wi-Fi it settles the question and closes the prompt.
    void checkNetworkStatusNotification();
    void loadNewMessageHintRequest();

    void showRegisterProtocolPage() override;
    // Lets the finished guide go, its window and its full-screen pictures with it.
    void launchLoadViewDidFinish(LaunchLoadView& guide) override;
    void clickedButtonAtIndex(CSAlertView& alertView, std::int32_t buttonIndex) override;

    const std::shared_ptr<kit::Window>& launchScrollWindow() const { return m_launchScrollWindow; }
    const std::shared_ptr<LaunchLoadView>& launchLoadView() const { return m_launchLoadView; }
    const std::shared_ptr<CSAlertView>& mobileDataAlert() const { return m_alertView; }
    // Posts of the last first page that came back.
    const kit::Json& allContents() const { return m_allContents; }

private:
    void showMobileDataPromptIfNeeded();
    void closeMobileDataPrompt();

    std::shared_ptr<kit::Window> m_launchScrollWindow;
    std::shared_ptr<LaunchLoadView> m_launchLoadView;
    std::shared_ptr<CSAlertView> m_alertView;
    std::shared_ptr<kit::Timer> m_pollTimer;
    std::shared_ptr<kit::View> m_listArea;
    kit::Json m_allContents = kit::Json::array();
    // Last, so the observations end before anything they touch is destroyed.
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
