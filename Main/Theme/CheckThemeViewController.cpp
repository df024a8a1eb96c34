/*
 * Asks the server once, on load, how the user's application stands, and builds the one view that
 * fits the answer. The reply handler is the hub: it records that an answer came, updates the
 * stored check-in flag and calls one of three builders, which add their view and then set the
 * shown state. Waiting and passed share a common layout, while a refusal has its own with a reason
 * bubble and a button to apply again. That button and the back action both work by searching the
 * navigation stack for earlier screens of the application.
 */
#include "Main/Theme/CheckThemeViewController.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Theme/CreateThemeViewController.h"
#include "Main/Theme/FindThemeViewController.h"
#include "Main/Theme/ThemeReplyText.h"

#include <algorithm>
#include <cmath>

namespace mirel {

namespace {

const kit::Color kCheckText = kit::Color::rgb255(100, 100, 100);
const kit::Color kCheckBrand = kit::Color::rgb255(43, 198, 136);

// A picture view sized to the picture, its top at `top`, centred on the screen.
std::shared_ptr<kit::ImageView> centredPicture(const char* name, double top)
{
    // A picture that cannot be found counts as zero by zero, so the view still has a frame and
    // whatever is laid out below it starts from its top. On a 320 wide screen a picture 100 wide
    // gets x = (320 - 100) / 2 = 110.
    auto picture = kit::Image::named(name);
    auto view = std::make_shared<kit::ImageView>(picture);
    const kit::Size size = picture ? picture->size() : kit::Size {};
    view->setFrame({(screenWidth() - size.width) / 2, top, size.width, size.height});
    return view;
}

// One bold centred line across the full screen width. The fixed height of 20 is what callers build
// on when they place the next item under the title's bottom.
std::shared_ptr<kit::Label> statusTitle(const char* text, double top)
{
    auto title = std::make_shared<kit::Label>(kit::Rect {0, top, screenWidth(), 20});
    title->setFont(kit::Font::boldSystem(20));
    title->setTextColor(kit::Color::rgb255(50, 50, 50));
    title->setTextAlignment(kit::TextAlignment::Center);
    title->setText(text);
    return title;
}

// The bubble behind a tip or a reason: "tishi.png" or "liyou.png" stretched past its caps.
std::shared_ptr<kit::ImageView> bubble(const char* name, double height)
{
    // The bubble starts 33 above its box, so a height of 191 reaches from -33 to 158 in the box's
    // own coordinates. It must be added before the texts so that it lies behind them.
    auto view = std::make_shared<kit::ImageView>(kit::Rect {0, -33, screenWidth() - 30, height});
    // The caps leave a single row and a single column to stretch: for a picture 120 high the
    // bottom cap is 120 - 71 = 49, and 70 + 49 leaves 1. The clamp to zero keeps a picture under
    // 71 high or 101 wide from giving negative caps.
    if (auto picture = kit::Image::named(name))
        view->setImage(picture->resizable({70, 100, std::max(0.0, picture->size().height - 71), std::max(0.0, picture->size().width - 101)},
            kit::ResizingMode::Stretch));
    return view;
}

} // namespace

void CheckThemeViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("申请已提交");
    // The page stays without a status view until the reply comes in. The handler is bound weakly,
    // so a pending request does not hold on to a screen that has been left.
    FollowThemeHttpManager::checkinRejectStatusWithBlock(kit::bindWeak(this, &CheckThemeViewController::statusReplied));
}

void CheckThemeViewController::statusReplied(long status, bool success, const std::string& rej, const kit::Json& reply)
{
    // Set before the outcome is looked at, so a failed request and an unknown status also count as
    // answered, with the shown state still Nothing.
    m_answered = true;
    if (!success) {
        // A refusal or a failure on the way is no status at all: nothing is shown but why, and
        // the application is still as the app knew it.
        UIUtilTool::showHUD(replyMessageOr(reply, serverErrorText), 1.0, *view());
        return;
    }
    // The number is read only after success has been established. A value other than 0, 1 or 2
    // leaves both the stored flag and the page untouched.
    switch (status) {
    case 2:
        AppSettings::setBool(SettingsKeys::isCheckIn, true);
        initWaitPassView();
        break;
    case 1:
        AppSettings::setBool(SettingsKeys::isCheckIn, false);
        initNoPassView(rej);
        break;
    case 0:
        AppSettings::setBool(SettingsKeys::isCheckIn, false);
        initPassView();
        break;
    default:
        break;
    }
}

// Builds the page shared by the waiting and the passed state, adds it to the screen and returns it
// for the caller to keep. It is laid out from top to bottom, with positions taken from the bottom
// edge of the item above, so a change in one height moves what follows.
std::shared_ptr<kit::View> CheckThemeViewController::statusView(const char* picture, const char* title, const char* explanation)
{
    const double W = screenWidth();
    auto status = std::make_shared<kit::View>(kit::Rect {0, 0, W, screenHeight() - topBarsHeight});
    status->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    auto image = centredPicture(picture, 59);
    status->addSubview(image);
    auto titleLabel = statusTitle(title, image->bottom() + 7.5);
    status->addSubview(titleLabel);
    auto explanationLabel = std::make_shared<kit::Label>(kit::Rect {(W - 210) / 2, titleLabel->bottom() + 51.5, 210, 45});
    explanationLabel->setFont(kit::Font::system(17));
    explanationLabel->setNumberOfLines(2);
    explanationLabel->setTextColor(kCheckText);
    explanationLabel->setTextAlignment(kit::TextAlignment::Center);
    explanationLabel->setText(explanation);
    // The fitted height has to be known before the tip box is placed, since the box starts 48
    // below this label's bottom. Fitting after that would leave the gap based on the provisional
    // height of 45.
    explanationLabel->fitHeightToLines();
    status->addSubview(explanationLabel);

    auto tipBox = std::make_shared<kit::View>(kit::Rect {15, explanationLabel->bottom() + 48, W - 30, 135});
    tipBox->addSubview(bubble("tishi.png", 191));
    auto tip = std::make_shared<kit::Label>(kit::Rect {15, 37, W - 60, 20});
    tip->setFont(kit::Font::system(15));
    tip->setTextColor(kCheckText);
    tip->setText("关注官方微信号：Mirel");
    tipBox->addSubview(tip);
    auto card = std::make_shared<kit::View>(kit::Rect {15, 60, W - 60, 91});
    card->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    card->setCornerRadius(3);
    card->setBorderWidth(1);
    card->setBorderColor(kit::Color::rgb255(228, 228, 228));
    auto iconPicture = kit::Image::named("icon_about.png");
    auto icon = std::make_shared<kit::ImageView>(iconPicture);
    // A missing icon takes no width, so the name and the slogan move left to x = 10 + 0 + 12 = 22.
    // With an icon 31 high the vertical centring in the 91 high card gives y = (91 - 31) / 2 = 30.
    const kit::Size iconSize = iconPicture ? iconPicture->size() : kit::Size {};
    icon->setFrame({10, (card->height() - iconSize.height) / 2, iconSize.width, iconSize.height});
    card->addSubview(icon);
    auto name = std::make_shared<kit::Label>(kit::Rect {icon->right() + 12, 25, 40, 20});
    name->setFont(kit::Font::system(20));
    name->setTextColor(kCheckBrand);
    name->setText("Mirel");
    card->addSubview(name);
    auto slogan = std::make_shared<kit::Label>(kit::Rect {icon->right() + 12, name->bottom() + 7, 160, 20});
    // The slogan is one label with two colours: the pieces are appended in reading order, and the
    // two attribute sets differ in colour alone so that the line keeps one font size.
    const kit::TextAttributes grey {.font = kit::Font::system(14), .foregroundColor = kit::Color::rgb255(180, 180, 180)};
    const kit::TextAttributes brand {.font = kit::Font::system(14), .foregroundColor = kCheckBrand};
    kit::AttributedString sloganText("一块来", grey);
    sloganText.append("Mirel", brand);
    sloganText.append("大战吧", grey);
    sloganText.append("！", brand);
    slogan->setAttributedText(sloganText);
    card->addSubview(slogan);
    tipBox->addSubview(card);
    status->addSubview(tipBox);
    view()->addSubview(status);
    return status;
}

// The state changes after the view is in place, so a reader that sees Waiting also finds the view.
// The other two builders keep the same order.
void CheckThemeViewController::initWaitPassView()
{
    m_waitPassView = statusView("shenhe.png", "你的申请正在审核", "申请将在2个工作日内答复请耐心等待");
    m_shown = Shown::Waiting;
}

void CheckThemeViewController::initPassView()
{
    m_passView = statusView("pass.png", "你的申请已通过!", "我们的工作人员会尽快联系你");
    m_shown = Shown::Passed;
}

// The reason label, its bubble and the button are created here alone, so their accessors give null
// in the other states. The layout repeats the picture and title positions of the shared status
// page, then goes its own way below the title.
void CheckThemeViewController::initNoPassView(const std::string& rej)
{
    const double W = screenWidth();
    m_noPassView = std::make_shared<kit::View>(kit::Rect {0, 0, W, screenHeight() - topBarsHeight});
    m_noPassView->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    auto image = centredPicture("weitongguo.png", 59);
    m_noPassView->addSubview(image);
    auto titleLabel = statusTitle("你的申请未通过!", image->bottom() + 7.5);
    m_noPassView->addSubview(titleLabel);

    auto reasonBox = std::make_shared<kit::View>(kit::Rect {15, titleLabel->bottom() + 57, W - 30, 135});
    m_reasonBackground = bubble("liyou.png", 191);
    reasonBox->addSubview(m_reasonBackground);
    m_reasonLabel = std::make_shared<kit::Label>(kit::Rect {15, 37, W - 60, 91});
    m_reasonLabel->setNumberOfLines(0);
    m_reasonLabel->setFont(kit::Font::system(15));
    m_reasonLabel->setTextColor(kCheckText);
    // The server may refuse without giving a reason; the stock text then takes its place and is
    // measured below like a real one.
    m_reasonLabel->setText(rej.empty() ? defaultRejectionText : rej);
    reasonBox->addSubview(m_reasonLabel);
    // A long reason makes the bubble taller; the label, the box and the button stay where they are.
    const double needed = UIUtilTool::calculationTextHeightWithFont(m_reasonLabel->font(), m_reasonLabel->text(), W - 60);
    // Only the excess over the label's 91 is added. A text needing 120 makes the bubble 191 + 120
    // - 91 = 220 high, while one needing 60 leaves it at 191. The text must be set before this,
    // because the measurement reads it back from the label.
    if (needed > m_reasonLabel->height())
        m_reasonBackground->setHeight(m_reasonBackground->height() + needed - m_reasonLabel->height());
    m_noPassView->addSubview(reasonBox);

    // Placed from the box's bottom, not the bubble's, so the button's position does not depend on
    // the length of the reason.
    m_reapplyButton = std::make_shared<kit::Button>(kit::Rect {(W - 174) / 2, reasonBox->bottom() + 71, 174, 57});
    m_reapplyButton->setBackgroundColor(kit::Color::rgb255(65, 190, 115));
    m_reapplyButton->setCornerRadius(3);
    m_reapplyButton->setTitle("重新申请");
    m_reapplyButton->titleLabel()->setFont(kit::Font::boldSystem(17));
    m_reapplyButton->setTitleColor(kit::Color::white());
    m_reapplyButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &CheckThemeViewController::buttonClick));
    m_noPassView->addSubview(m_reapplyButton);
    view()->addSubview(m_noPassView);
    m_shown = Shown::Refused;
}

void CheckThemeViewController::buttonClick()
{
    auto* nav = navigationController();
    if (!nav)
        return;
    // A copy of the stack, so the loops below do not run over a list that the navigation calls are
    // changing.
    const auto stack = nav->viewControllers();
    for (const auto& controller : stack) {
        if (std::dynamic_pointer_cast<CreateThemeViewController>(controller)) {
            nav->popToViewController(controller, true);
            nav->popViewControllerAnimated(true);
            return;
        }
    }
    // Reached straight from the find-themes screen, with no first step below: a new first step
    // in place of this screen, so "重新申请" starts the application over.
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (std::dynamic_pointer_cast<FindThemeViewController>(stack[i])) {
            // Keeps everything up to and including the find-themes screen. For a stack of root,
            // find-themes and this screen, i is 1, the range takes the first two, and the new
            // first step becomes the third. The whole list is replaced in one call, so there is a
            // single transition.
            std::vector<kit::ViewControllerPtr> next(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            next.push_back(std::make_shared<CreateThemeViewController>());
            nav->setViewControllers(std::move(next), true);
            return;
        }
    }
}

// Goes straight to the find-themes screen, dropping whatever lies above it, so the user is not led
// back through the steps of an application already sent.
void CheckThemeViewController::backAction()
{
    auto* nav = navigationController();
    if (!nav)
        return;
    for (const auto& controller : nav->viewControllers()) {
        if (std::dynamic_pointer_cast<FindThemeViewController>(controller)) {
            nav->popToViewController(controller, true);
            return;
        }
    }
    // Not opened from the find-themes screen: an ordinary step back rather than a dead button.
    BaseViewController::backAction();
}

} // namespace mirel
