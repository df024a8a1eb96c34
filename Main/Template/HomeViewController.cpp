/*
 * Runs a page with two separate flows: a marker that decides whether a dot shows, and a template
 * list fetched over the network. Announced markers land in m_lastTid and are compared with the
 * stored last_tid; a tap on the tile copies the first into the second. The list is requested when
 * the view loads with a ticket present and again on each GetTemplate notification, and the reply
 * replaces m_templateArrs. Markers can arrive before the view exists, so the dot's state is worked
 * out both on arrival and when the tile is built.
 */
#include "Main/Template/HomeViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/CSNetWokingConnect.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/ServerReply.h"
#include "Main/ToolClass/Common.h"
#include "Main/ToolClass/TabbarView.h"
#include "Main/ToolClass/UIUtilTool.h"

#include <any>

namespace mirel {

namespace {
constexpr double kTileBarHeight = 63;
constexpr double kHomeIconSide = 30;
} // namespace

HomeViewController::HomeViewController()
{
    // Observed from construction: the duel square may announce a marker before this page's
    // view has ever loaded.
    m_subscriptions.push_back(kit::NotificationCenter::defaultCenter().subscribe(Notifications::newMessageHint,
        [this](const kit::Notification& notification) { newMessageNotification(notification); }));
}

HomeViewController::~HomeViewController() = default;

void HomeViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("制图");
    view()->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    buildNewestTile();

    m_subscriptions.push_back(kit::NotificationCenter::defaultCenter().subscribe(Notifications::GetTemplate, [this](const kit::Notification&) { loadNewTemplete(); }));
    // Without a ticket the request would be refused; the sign-in's notification brings it.
    if (LoginModel::storedTicket())
        loadNewTemplete();
}

void HomeViewController::buildNewestTile()
{
    // The tile is a quarter of the screen wide: at 320 points it is 80, the icon spans 25 to 55,
    // and the label runs from 42 to 54 within the 63-point bar.
    const double t = screenWidth() / 4;
    auto bar = std::make_shared<kit::View>(kit::Rect {0, 0, screenWidth(), kTileBarHeight});
    bar->setBackgroundColor(kit::Color::white());
    view()->addSubview(bar);

    m_newestTile = std::make_shared<kit::View>(kit::Rect {0, 0, t, kTileBarHeight});
    m_newestTile->setTag(newestTileTag);
    std::weak_ptr<HomeViewController> weak = kit::weakFrom(this);
    // Holds the page weakly, because the page owns the tile and a strong pointer in the tile's
    // recognizer would keep the page alive.
    m_newestTile->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([weak](kit::GestureRecognizer& recognizer) {
        auto self = weak.lock();
        if (self && recognizer.view())
            self->tapViewActionWithTapBgView(*recognizer.view());
    }));
    bar->addSubview(m_newestTile);

    auto icon = std::make_shared<kit::ImageView>(kit::Rect {(t - kHomeIconSide) / 2, 6, kHomeIconSide, kHomeIconSide});
    icon->setImage(kit::Image::named("new_category.png"));
    m_newestTile->addSubview(icon);

    auto label = std::make_shared<kit::Label>(kit::Rect {0, icon->bottom() + 6, t, 12});
    label->setText("最新");
    label->setFont(kit::Font::system(12));
    label->setTextColor(kit::Color::rgb255(50, 50, 50));
    label->setTextAlignment(kit::TextAlignment::Center);
    m_newestTile->addSubview(label);

    m_newMessageCircle = TabbarView::makeNewMessageCircle({icon->right() - 1.5, icon->top() - 3.5});
    // Catches up with a marker announced before the dot existed, which had only been stored.
    m_newMessageCircle->setHidden(m_lastTid == AppSettings::integerValue(SettingsKeys::last_tid));
    m_newestTile->addSubview(m_newMessageCircle);
}

bool HomeViewController::isNewMessageCircleShown() const
{
    return m_newMessageCircle && !m_newMessageCircle->isHidden();
}

void HomeViewController::showNewMessageCircle(bool show)
{
    // Null until buildNewestTile has run; an earlier call changes nothing.
    if (m_newMessageCircle)
        m_newMessageCircle->setHidden(!show);
}

void HomeViewController::newMessageNotification(const kit::Notification& notification)
{
    // The pointer form of any_cast gives null instead of throwing when the object holds another
    // type, so a marker posted as a plain int is ignored.
    const auto* marker = std::any_cast<std::int64_t>(&notification.object);
    if (!marker)
        return;
    m_lastTid = *marker;
    if (m_lastTid != AppSettings::integerValue(SettingsKeys::last_tid))
        showNewMessageCircle(true);
}

void HomeViewController::tapViewActionWithTapBgView(kit::View& tapBgView)
{
    if (tapBgView.tag() != newestTileTag)
        return;
    LogRequestModel::postJsonLogWithAction(LogAction::combination_tab_latest, std::string());
    showNewMessageCircle(false);
    // Saved before the post, so an observer reading the setting finds the new value. With 9 stored
    // and 12 announced the dot shows; after the tap 12 is stored, and a repeated 12 leaves the dot
    // hidden.
    AppSettings::setInteger(SettingsKeys::last_tid, m_lastTid);
    kit::NotificationCenter::defaultCenter().post(Notifications::hiddenNewMessageCircle);
}

void HomeViewController::loadNewTemplete()
{
    std::weak_ptr<HomeViewController> weak = kit::weakFrom(this);
    // The reply may come after the page is gone, so both callbacks lock a weak pointer first.
    CSNetWokingConnect::requestWithURLForHeader("template/recommend/list/", {{"page", std::int64_t {0}}}, "GET",
        LoginModel::storedTicket(),
        [weak](const std::optional<kit::Json>& reply) {
            auto self = weak.lock();
            if (!self || !reply)
                return;
            auto rt = replyRt(*reply);
            if (rt == 0) {
                // A reply asking for sign-in is handed on as a notification and returns early, so
                // no toast appears for it.
                if (isLoginFirstReply(*reply)) {
                    kit::NotificationCenter::defaultCenter().post(Notifications::loginFirst);
                    return;
                }
                std::string message = replyMessage(*reply);
                UIUtilTool::showHUD(message.empty() ? "抱歉，服务器出错啦!" : message, 1.0, *self->view());
                return;
            }
            const kit::Json& templates = kit::jsonValue(*reply, "templates");
            // An empty or malformed list, or an rt other than 1, keeps the templates already
            // loaded.
            if (rt != 1 || !templates.is_array() || templates.empty())
                return;
            self->m_templateArrs = readModels<TemplateModel>(*reply, "templates");
        },
        [weak](const NetError&) {
            if (auto self = weak.lock())
                UIUtilTool::showHUD("获取模板内容失败：没有网络！", 1.0, *self->view());
        });
}

} // namespace mirel
