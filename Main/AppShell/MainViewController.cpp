/*
 * Builds the app's root screen from one table of tabs, which feeds the tab bar, the navigation
 * stacks and the usage events, so an index means the same tab in each. Loading makes the bar
 * first, then the stacks, then the notification subscriptions, and the later steps use what the
 * earlier ones made. A tap travels from the bar's value-changed event through selectTab to
 * setSelectedIndex, which swaps the stack views beneath the bar. The red dot and the sign-in
 * question are driven by notifications instead of direct calls.
 */
#include "Main/AppShell/MainViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/AlertView.h"
#include "Main/About/AboutUsViewController.h"
#include "Main/AppShell/FirstLaunchGuide.h"
#include "Main/AppShell/MobileDataPrompt.h"
#include "Main/AppShell/NewMessagePoll.h"
#include "Main/AppShell/TabbarView.h"
#include "Main/Duel/DuelViewController.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Home/HomeViewController.h"
#include "Main/Mine/MadeViewController.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Support/Common.h"
#include "Main/Waterfall/NewViewController.h"

#include <any>

namespace mirel {

namespace {
// The tab whose page shows its own newest-pictures marker.
constexpr std::int32_t kTemplateTab = 2;
} // namespace

// The order here fixes each tab's index, and kTemplateTab depends on it. In a row the unselected
// picture comes before the selected one, while TabbarView's constructor takes the selected list
// first. Event numbers are not indexes: "我的" is index 3 but reports 4.
const std::vector<MainViewController::Tab>& MainViewController::tabs()
{
    static const std::vector<Tab> list = {
        {"Mirel", "mirel1.png", "mirel2.png", 0, [] { return std::make_shared<DuelViewController>(); }},
        {"新图", "xintu1.png", "xintu2.png", 1, [] { return std::make_shared<NewViewController>(); }},
        {"制图", "zhitu1.png", "zhitu2.png", 2, [] { return std::make_shared<HomeViewController>(); }},
        {"我的", "wode1.png", "wode2.png", 4, [] { return std::make_shared<MadeViewController>(); }},
        {"关于", "fenlei1.png", "fenlei2.png", 5, [] { return std::make_shared<AboutUsViewController>(); }},
    };
    return list;
}

MainViewController::~MainViewController()
{
    // The alert may still be up when the shell goes, and its retry button could then do nothing,
    // being bound weakly.
    if (m_retryAlert)
        m_retryAlert->dismiss();
}

void MainViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    // The bar must exist before the stacks, because initChildrenViewCtrl inserts the first stack's
    // view below it. The dot handlers subscribed further down use the bar without a null check.
    initTabbarView();
    initChildrenViewCtrl();
    loadData();

    auto& center = kit::NotificationCenter::defaultCenter();
    m_subscriptions.push_back(center.subscribe(Notifications::loginFirst, [this](const kit::Notification& notification) {
        // The pointer form of any_cast gives null when the notification carries no SignInRefusal.
        // NewMessagePoll posts loginFirst that way, and the question then gets its general title.
        const auto* refusal = std::any_cast<SignInRefusal>(&notification.object);
        getTicketStrforLogin(refusal ? refusal->message : std::string());
    }));
    m_subscriptions.push_back(center.subscribe(Notifications::reLoginDueling, [this](const kit::Notification&) { reLoginDueling(); }));
    m_subscriptions.push_back(center.subscribe(Notifications::newMessageHint, [this](const kit::Notification& notification) { newMessageNotification(notification); }));
    m_subscriptions.push_back(center.subscribe(Notifications::hiddenNewMessageCircle, [this](const kit::Notification&) { hiddenNewMessageCircle(); }));
}

void MainViewController::initTabbarView()
{
    std::vector<std::string> titles, selected, unselected;
    for (const Tab& tab : tabs()) {
        titles.push_back(tab.title);
        selected.push_back(tab.selectedImage);
        unselected.push_back(tab.unselectedImage);
    }
    const double W = screenWidth();
    const double H = screenHeight();
    // The bar is placed against the bottom edge: on a screen 667 points high it starts at 667 - 74
    // = 593.
    m_tabBarView = std::make_shared<TabbarView>(titles, kit::Rect {0, H - TabbarView::barHeight, W, TabbarView::barHeight},
        TabbarView::unselectedTitleColor(), selected, unselected);
    m_tabBarView->addTarget(kit::sharedFrom(this), &MainViewController::selectTab,
        kit::ValueChanged);
    view()->addSubview(m_tabBarView);
}

void MainViewController::initChildrenViewCtrl()
{
    std::weak_ptr<MainViewController> weak = kit::weakFrom(this);
    for (const Tab& tab : tabs()) {
        auto root = tab.makeRoot();
        // The square is recognised by its type, not its position, so reordering the tabs keeps its
        // hooks. The cast has to come before root is moved into the stack, which leaves root
        // empty.
        if (auto square = std::dynamic_pointer_cast<DuelViewController>(root))
            attachSquare(square);
        auto stack = std::make_shared<BaseNavViewController>(std::move(root));
        stack->setNavDelegate(weak);
        // Children are added in table order, which is what lets navigationControllerAt use a tab
        // index directly.
        addChildViewController(stack);
        stack->view()->setFrame({0, 0, screenWidth(), screenHeight()});
    }
    // Only the shown tab's view is ever in the shell's view.
    if (auto first = navigationControllerAt(0))
        view()->insertSubviewBelow(first->view(), m_tabBarView.get());
}

// Before the square's view loads, so its first appearance and its first all-feed load find the
// hooks set.
void MainViewController::attachSquare(const std::shared_ptr<DuelViewController>& square)
{
    m_firstLaunchGuide = FirstLaunchGuide::create(square);
    m_mobileDataPrompt = MobileDataPrompt::create();
    m_newMessagePoll = NewMessagePoll::start(square);
    // The square stores this hook, so it holds the guide and the prompt weakly and the shell stays
    // their owner. The guide is handled before the mobile-data question on each appearance.
    square->onWillAppear = [guide = std::weak_ptr(m_firstLaunchGuide), prompt = std::weak_ptr(m_mobileDataPrompt)] {
        if (auto shown = guide.lock())
            shown->hostWillAppear();
        if (auto question = prompt.lock())
            question->showIfNeeded();
    };
    square->onAllFeedRequested = kit::bindWeak(m_newMessagePoll, &NewMessagePoll::request);
}

// The range is checked against the children actually added, so every index gives null until
// initChildrenViewCtrl has run.
std::shared_ptr<BaseNavViewController> MainViewController::navigationControllerAt(std::int32_t index) const
{
    const auto& children = childViewControllers();
    if (index < 0 || static_cast<std::size_t>(index) >= children.size())
        return nullptr;
    return std::dynamic_pointer_cast<BaseNavViewController>(children[static_cast<std::size_t>(index)]);
}

// The sender is not needed: the bar stores its new index before it sends the event.
void MainViewController::selectTab(kit::Control&)
{
    setSelectedIndex(m_tabBarView->lastSelectedIndex());
}

// Switches the shown stack and logs the click, but only for a real change: choosing the current
// tab again does neither. The bar's highlight is not touched here, so a caller that wants both to
// move should go through the bar's selectItem.
void MainViewController::setSelectedIndex(std::int32_t index)
{
    if (index == m_selectedIndex)
        return;
    // Checked before anything changes, so an index without a stack leaves the screen, the log and
    // m_selectedIndex as they were.
    auto next = navigationControllerAt(index);
    if (!next)
        return;
    const Tab& tab = tabs()[static_cast<std::size_t>(index)];
    LogRequestModel::postJsonLogWithAction(kit::format(LogAction::main_tab_click_format, tab.eventNumber), tab.title);

    // The old stack is looked up while m_selectedIndex still names it, which is why that field is
    // updated last. The new view goes in before the old one comes out, and below the bar so the
    // bar stays on top.
    auto previous = navigationControllerAt(m_selectedIndex);
    view()->insertSubviewBelow(next->view(), m_tabBarView.get());
    if (previous)
        previous->view()->removeFromSuperview();
    // The stacks stay as they were: a tab shows again the screen it showed when it was left.
    m_selectedIndex = index;
}

// The stack's depth decides: 1 is the root alone and brings the bar back, 2 or more slides it
// away, and an empty stack leaves it where it is.
void MainViewController::willShowViewController(BaseNavViewController& navigationController, kit::ViewController&, bool)
{
    std::size_t count = navigationController.viewControllers().size();
    if (count == 1)
        showTabBarView(true);
    else if (count >= 2)
        showTabBarView(false);
}

void MainViewController::showTabBarView(bool show)
{
    auto bar = m_tabBarView;
    if (!bar)
        return;
    // Hiding moves the bar left by its whole width, so one 375 points wide ends at -375. It stays
    // in the view tree, and the animation holds its own reference to it.
    const double left = show ? 0 : -bar->width();
    kit::View::animate(slideDuration, [bar, left] { bar->setLeft(left); });
}

void MainViewController::newMessageNotification(const kit::Notification& notification)
{
    // The payload must be exactly std::int64_t; any other integer type gives null here and the
    // notification is ignored.
    const auto* marker = std::any_cast<std::int64_t>(&notification.object);
    if (!marker)
        return;
    // Stored before the checks below, so lastTid() reports the announced id even when no dot
    // appears. With 120 saved as last_tid, an announced 120 shows nothing and 125 goes on to the
    // tab check.
    m_lastTid = *marker;
    if (m_lastTid == AppSettings::integerValue(SettingsKeys::last_tid))
        return;
    // The template page shows its own marker while it is the shown tab.
    if (m_selectedIndex == kTemplateTab)
        return;
    m_tabBarView->showNewMessageCircle(true);
}

// Only the dot is hidden. The saved last_tid is left alone, so a later poll can light the dot
// again.
void MainViewController::hiddenNewMessageCircle()
{
    m_tabBarView->showNewMessageCircle(false);
}

// m_retryAlert is not cleared when the user closes the alert, so visibility tells whether the
// question is still open.
std::shared_ptr<kit::AlertView> MainViewController::retryAlert() const
{
    return m_retryAlert && m_retryAlert->isVisible() ? m_retryAlert : nullptr;
}

void MainViewController::getTicketStrforLogin(const std::string& refusal)
{
    // Several requests refused close together all ask; one question, one retry, is enough.
    if (retryAlert())
        return;
    // A sign-in the server refused shows its reason (a full server, too many new users), unless
    // it is too long for a title; anything else is taken for the network.
    const bool saysWhy = !refusal.empty() && refusal.size() <= kMaxRefusalBytes;
    // The limit counts bytes, not characters: at three UTF-8 bytes for a common Chinese character,
    // 300 bytes hold 100 of them. A reason of exactly 300 bytes is shown, and one of 301 gives way
    // to the general title.
    auto alert = std::make_shared<kit::AlertView>(saysWhy ? refusal : std::string(retryTitle), "");
    alert->addAction({retryCancelTitle, kit::AlertView::ActionStyle::Cancel, {}});
    // Bound weakly because the shell owns the alert; a strong reference would make the two keep
    // each other alive.
    alert->addAction({retryButtonTitle, kit::AlertView::ActionStyle::Default, kit::bindWeak(this, &MainViewController::reLoginDueling)});
    alert->show();
    m_retryAlert = alert;
}

// Reached both from the retry button and from the reLoginDueling notification, which signs in
// without asking first.
void MainViewController::reLoginDueling()
{
    LoginModel::shareLoginModel().signIn();
}

} // namespace mirel
