#pragma once

#include "Kit/Core/NotificationCenter.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Screens/BaseNavViewController.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class AlertView;
class Control;
struct Notification;
} // namespace kit

namespace mirel {

class DuelViewController;
class FirstLaunchGuide;
class MobileDataPrompt;
class NewMessagePoll;
class TabbarView;

// The window's root: five tabs, each its own navigation stack, under the shell's own tab bar.
// Besides switching tabs it slides the bar away while the shown stack holds more than its root,
// shows the red dot on "制图" when the new-message poll reports a newer topic than the user has
// seen, and offers to sign in again when the sign-in failed (one alert at a time). Beside the
// square (the first tab's root) it runs the newcomer's guide, the mobile-data question and the
// new-message poll.
class MainViewController : public kit::ViewController, public BaseNavViewControllerDelegate {
public:
    struct Tab {
        std::string title;
        std::string unselectedImage;
        std::string selectedImage;
        // The number in the tab's usage event ("main_tab_click_%ld"); 3 is not used.
        long eventNumber;
        std::function<std::shared_ptr<kit::ViewController>()> makeRoot;
    };
    static const std::vector<Tab>& tabs();

    static constexpr double slideDuration = 0.35;
    static constexpr const char* retryTitle = "当前网络状况不佳，请点击重试";
    static constexpr std::size_t kMaxRefusalBytes = 300;
    static constexpr const char* retryCancelTitle = "不重试";
    static constexpr const char* retryButtonTitle = "重试";

    MainViewController() = default;
    ~MainViewController() override;

    void viewDidLoad() override;

    void loadData() {}
    void initSubView() {}
    void initTabbarView();
    void initChildrenViewCtrl();

    void selectTab(kit::Control& sender);
    void setSelectedIndex(std::int32_t index);
    std::int32_t selectedIndex() const { return m_selectedIndex; }

    // The slide-away rule: before a stack shows a screen.
    void willShowViewController(BaseNavViewController& navigationController, kit::ViewController& viewController,
        bool animated) override;
    void showTabBarView(bool show);

    void newMessageNotification(const kit::Notification& notification);
    void hiddenNewMessageCircle();

    // The sign-in retry: the alert (unless one is up already), and the sign-in it repeats.
    // The retry question after a failed sign-in; `refusal` is the server's reason, if it gave one.
    void getTicketStrforLogin(const std::string& refusal = {});
    void reLoginDueling();
    // The retry alert while it is up.
    std::shared_ptr<kit::AlertView> retryAlert() const;

    const std::shared_ptr<TabbarView>& tabBarView() const { return m_tabBarView; }
    void setTabBarView(std::shared_ptr<TabbarView> tabBarView) { m_tabBarView = std::move(tabBarView); }
    std::int64_t lastTid() const { return m_lastTid; }
    // The navigation stack of a tab, none outside 0 to 4.
    std::shared_ptr<BaseNavViewController> navigationControllerAt(std::int32_t index) const;
    const std::shared_ptr<FirstLaunchGuide>& firstLaunchGuide() const { return m_firstLaunchGuide; }
    const std::shared_ptr<MobileDataPrompt>& mobileDataPrompt() const { return m_mobileDataPrompt; }

private:
    void attachSquare(const std::shared_ptr<DuelViewController>& square);

    std::shared_ptr<TabbarView> m_tabBarView;
    std::int32_t m_selectedIndex = 0;
    std::int64_t m_lastTid = 0;
    std::shared_ptr<kit::AlertView> m_retryAlert;
    std::shared_ptr<FirstLaunchGuide> m_firstLaunchGuide;
    std::shared_ptr<MobileDataPrompt> m_mobileDataPrompt;
    std::shared_ptr<NewMessagePoll> m_newMessagePoll;
    // Last, so the observations end before anything they touch is destroyed.
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
