/*
 * Builds a fixed-width alert with a title, a message and two buttons, and shows it centred in the
 * shared pop-up window. The constructor does the whole layout from the top down, since the
 * message's measured height decides where the buttons go and how tall the alert is. show() puts
 * the alert in the window, a button tap goes to the delegate as an index, and hidden() takes the
 * alert out and hides the window. A tap does not close the alert by itself.
 */
#include "Main/Widgets/CSAlertView.h"

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Widgets/KXPopWindow.h"

namespace mirel {

namespace {
constexpr double kWidth = 295;
}

CSAlertView::CSAlertView(std::string title, std::string message, std::weak_ptr<CSAlertViewDelegate> delegate, std::string cancelButtonTitle,
    std::string otherButtonTitle)
    : m_delegate(std::move(delegate))
    , m_title(std::move(title))
    , m_message(std::move(message))
    , m_cancelButtonTitle(std::move(cancelButtonTitle))
    , m_otherButtonTitle(std::move(otherButtonTitle))
{
    initSubviews();
}

void CSAlertView::initSubviews()
{
    const double W = screenWidth(), H = screenHeight();
    setBackgroundColor(kit::Color::white());
    setCornerRadius(3);
    setClipsToBounds(true);

    m_titleLabel = std::make_shared<kit::Label>(kit::Rect {0, 0, kWidth, 60});
    m_titleLabel->setText(m_title);
    m_titleLabel->setFont(kit::Font::boldSystem(18));
    m_titleLabel->setTextAlignment(kit::TextAlignment::Center);
    m_titleLabel->setTextColor(rgbaColor(50, 50, 50, 1));
    addSubview(m_titleLabel);

    m_seperatorLine = std::make_shared<kit::View>(kit::Rect {0, 60, kWidth, 1});
    m_seperatorLine->setBackgroundColor(rgbaColor(65, 190, 115, 1));
    addSubview(m_seperatorLine);

    kit::Font messageFont = kit::Font::system(15);
    // Measured with the same font and the same 265-point width as the label below; if either
    // differed, the text could be cut off or leave a gap.
    double messageHeight = UIUtilTool::calculationTextHeightWithFont(messageFont, m_message, kWidth - 30);
    m_descLabel = std::make_shared<kit::Label>(kit::Rect {15, m_seperatorLine->bottom() + 20, kWidth - 30, messageHeight});
    m_descLabel->setText(m_message);
    m_descLabel->setFont(messageFont);
    m_descLabel->setTextAlignment(kit::TextAlignment::Center);
    m_descLabel->setTextColor(rgbaColor(153, 153, 153, 1));
    m_descLabel->setNumberOfLines(0);
    addSubview(m_descLabel);

    auto makeButton = [&](kit::Rect frame, const std::string& title, kit::Color background, kit::Color titleColor, std::int64_t tag) {
        auto button = std::make_shared<kit::Button>(frame);
        button->setBackgroundColor(background);
        button->setCornerRadius(3);
        button->setClipsToBounds(true);
        button->setTitle(title);
        button->titleLabel()->setFont(kit::Font::system(15));
        button->setTitleColor(titleColor);
        button->setTag(tag);
        // This runs inside the constructor, where shared_from_this() is not yet usable, so the
        // handler captures the plain pointer.
        button->addTarget(this, kit::TouchUpInside, [this](kit::Control& sender) { buttonAction(sender); });
        addSubview(button);
        return button;
    };
    double top = m_descLabel->bottom() + 20;
    m_cancelButton = makeButton({15, top, 118, 45}, m_cancelButtonTitle, rgbaColor(231, 231, 231, 1), rgbaColor(100, 100, 100, 1), cancelButtonTag);
    m_okButton = makeButton({kWidth - 15 - 118, top, 118, 45}, m_otherButtonTitle, rgbaColor(65, 190, 115, 1), kit::Color::white(), otherButtonTag);

    double height = 60 + 1 + 40 + messageHeight + 45 + 10;
    setFrame({(W - kWidth) / 2, (H - height) / 2, kWidth, height});
}

void CSAlertView::show()
{
    auto window = KXPopWindow::sharedWindow();
    window->setIsClickPartHidden(true); // a tap on the dimmed area leaves the alert open
    window->show();
    window->setBackgroundColor(kit::Color::clear());
    // The alert must already be owned by a shared_ptr, or shared_from_this() throws.
    window->addSubview(shared_from_this());
}

void CSAlertView::hidden()
{
    // Leaving the superview may drop the last other owner, so this reference keeps the alert alive
    // to the end of the call.
    auto keep = shared_from_this();
    removeFromSuperview();
    KXPopWindow::sharedWindow()->hide();
}

void CSAlertView::buttonAction(kit::Control& button)
{
    // The buttons belong to this alert: the target may capture it plainly.
    auto keep = shared_from_this();
    // The cancel button gives index 0, the other one the distance between the two tags.
    std::int32_t index = static_cast<std::int32_t>(button.tag() - cancelButtonTag);
    // The delegate is held weakly, so the alert does not keep it alive, and the lock holds it for
    // the length of the call. It may call hidden() from there, which is why `keep` is taken first.
    if (auto d = m_delegate.lock())
        d->clickedButtonAtIndex(*this, index);
}

} // namespace mirel
