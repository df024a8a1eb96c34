/*
 * Builds the contact form in code, fills it from the details stored on the device, and sends what
 * the user enters to the feedback service. The finish button leads to updateInfo(), which hands
 * the inputs to FeedbackClient; the answer comes back in updated(), which stores the details and
 * closes the page, or reports the error and leaves the form open. The button's enabled state
 * doubles as the mark of a request in progress. Keyboard notifications move the whole view while
 * the free-text box is being edited.
 */
#include "Main/About/ContactMethodViewController.h"

#include "Kit/Core/Text.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Text/TextField.h"
#include "Main/About/FeedbackClient.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

// The order matters: showStoredContact() writes into inputs that initViews() creates, and the
// keyboard handlers read m_plainTextView, so they are subscribed once it exists.
void ContactMethodViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    setTitle("联系方式");
    initNavViews();
    initViews();
    showStoredContact();
    auto& center = kit::NotificationCenter::defaultCenter();
    m_subscriptions.push_back(center.subscribe(kit::Keyboard::willShowNotification, kit::bindWeak(this, &ContactMethodViewController::keyboardShowNotification)));
    m_subscriptions.push_back(center.subscribe(kit::Keyboard::willHideNotification, kit::bindWeak(this, &ContactMethodViewController::keyboardWillHide)));
}

void ContactMethodViewController::initNavViews()
{
    auto back = std::make_shared<kit::Button>(kit::Rect {0, 0, 45, 45});
    back->setBackgroundColor(kit::Color::clear());
    back->setImage(kit::Image::named("return.png"));
    back->setImageEdgeInsets({3, -30, 0, 0});
    back->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &ContactMethodViewController::backAction));
    navigationItem()->setLeftBarButtonItem(kit::BarButtonItem::withCustomView(back));

    m_finishButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 45, 45});
    m_finishButton->setTitle("完成");
    m_finishButton->setContentHorizontalAlignment(kit::Button::HorizontalAlignment::Right);
    m_finishButton->titleLabel()->setFont(systemFont(15));
    m_finishButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &ContactMethodViewController::finishClick));
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(m_finishButton));
}

void ContactMethodViewController::backAction()
{
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void ContactMethodViewController::initViews()
{
    // The three fields stand 87 points apart: 25 from caption to box, 47 of box and a gap of 15,
    // hence tops of 15, 102, 189 and 276. A change to one of these heights has to be carried into
    // the tops below it.
    const double W = screenWidth();
    auto caption = [&](const char* text, double top) {
        auto label = std::make_shared<kit::Label>(kit::Rect {15, top, 100, 20});
        label->setText(text);
        label->setFont(systemFont(15));
        label->setTextColor(hexColor(0x646464));
        view()->addSubview(label);
    };
    auto box = [&](double top, double height) {
        auto frame = std::make_shared<kit::View>(kit::Rect {15, top, W - 30, height});
        frame->setCornerRadius(3);
        frame->setBorderWidth(1);
        frame->setBorderColor(hexColor(0xD4D4D4));
        view()->addSubview(frame);
        return frame;
    };
    auto field = [&](const char* title, double top, const char* placeholder) {
        caption(title, top);
        auto frame = box(top + 25, 47);
        // The input is centred in its box: (47 - 20) / 2 = 13.5 above and below. The box is W - 30
        // wide, so W - 50 leaves 10 on either side.
        auto input = std::make_shared<kit::TextField>(kit::Rect {10, 13.5, W - 50, 20});
        input->setPlaceholder(placeholder);
        input->setPlaceholderColor(hexColor(0xDADADA));
        frame->addSubview(input);
        return input;
    };
    m_emailTextFiled = field("邮箱", 15, "你可以留下邮箱");
    m_phoneTextFiled = field("手机", 102, "你可以留下手机");
    m_qqTextFiled = field("QQ", 189, "你可以留下QQ号");

    caption("其他", 276);
    m_plainBackView = box(301, 175);
    m_plainTextView = std::make_shared<kit::TextView>(kit::Rect {10, 10, W - 50, 155});
    m_plainTextView->setFont(systemFont(17));
    // As delegate the page receives shouldChangeText() and textViewDidChange(), which handle the
    // return key and the hint.
    m_plainTextView->setDelegate(kit::weakFrom(this));
    m_plainBackView->addSubview(m_plainTextView);

    m_textHintLabel = std::make_shared<kit::Label>(kit::Rect {5, 0, W - 60, 50});
    m_textHintLabel->setText("或者其他联系方式,不然你这么牛B我们怎么联系你");
    m_textHintLabel->setFont(systemFont(17));
    m_textHintLabel->setNumberOfLines(2);
    m_textHintLabel->setTextColor(hexColor(0xDADADA));
    m_textHintLabel->setTextAlignment(kit::TextAlignment::Left);
    // The hint lies on top of the text view, so it must not take touches itself, or a tap on it
    // would not start editing.
    m_textHintLabel->setUserInteractionEnabled(false);
    m_plainTextView->addSubview(m_textHintLabel);
}

void ContactMethodViewController::showStoredContact()
{
    kit::Json stored = userDefaults().objectForKey(storedContactKey);
    auto text = [&](const char* key) {
        // A missing or non-string entry becomes an empty text, so the form opens blank the first
        // time, when nothing has been stored.
        const kit::Json& value = kit::jsonValue(stored, key);
        return value.is_string() ? value.get<std::string>() : std::string();
    };
    m_emailTextFiled->setText(text("email"));
    m_phoneTextFiled->setText(text("phone"));
    m_qqTextFiled->setText(text("qq"));
    m_plainTextView->setText(text("plain"));
    // Same rule as in textViewDidChange(), applied here to the text just put in from storage.
    m_textHintLabel->setHidden(!m_plainTextView->text().empty());
}

kit::Json ContactMethodViewController::contactInfo() const
{
    return {{"contact",
        {{"email", m_emailTextFiled->text()}, {"phone", m_phoneTextFiled->text()}, {"qq", m_qqTextFiled->text()},
            {"plain", m_plainTextView->text()}}}};
}

void ContactMethodViewController::updateInfo()
{
    if (!m_finishButton->isEnabled())
        return; // an update is on its way
    // One filled input is enough to send. Nothing is trimmed, so a single space counts as filled.
    if (m_emailTextFiled->text().empty() && m_phoneTextFiled->text().empty() && m_qqTextFiled->text().empty()
        && m_plainTextView->text().empty()) {
        UIUtilTool::showHUD(emptyText, 1.0, *view());
        return;
    }
    // Disabled before the request goes out. The other way round, an answer delivered within the
    // call would enable the button first and then leave it disabled for good.
    m_finishButton->setEnabled(false);
    // This snapshot is sent and also bound to the callback, so what updated() stores is what was
    // sent, even if the user edits the inputs in the meantime.
    kit::Json info = contactInfo();
    FeedbackClient::shared().updateUserInfo(info, kit::bindWeak(this, &ContactMethodViewController::updated, info));
}

void ContactMethodViewController::updated(const kit::Json& info, std::optional<std::string> error)
{
    // Enabled on both outcomes, so after a failure the user can try again with the inputs
    // untouched.
    m_finishButton->setEnabled(true);
    if (error) {
        UIUtilTool::showHUD(kit::format(failedFormat, *error), 1.0, *view());
        return;
    }
    // Stores the inner object without its "contact" wrapper, because showStoredContact() looks up
    // "email" and the other keys at the top level. contactInfo() puts "contact" in, so at() finds
    // it.
    userDefaults().setObject(storedContactKey, info.at("contact"));
    backAction();
}

bool ContactMethodViewController::shouldChangeText(kit::TextView& textView, kit::TextRange, const std::string& replacement)
{
    // The return key arrives as a lone line break and closes the keyboard instead of being
    // inserted. A longer replacement that contains line breaks, such as pasted text, goes in
    // unchanged.
    if (replacement == "\n") {
        textView.resignFirstResponder();
        return false;
    }
    return true;
}

void ContactMethodViewController::textViewDidChange(kit::TextView& textView)
{
    m_textHintLabel->setHidden(!textView.text().empty());
}

void ContactMethodViewController::touchesBegan(const kit::TouchSet& touches, const kit::Event& event)
{
    // Which input has the keyboard is not tracked, so each of the four is asked to give it up.
    m_emailTextFiled->resignFirstResponder();
    m_phoneTextFiled->resignFirstResponder();
    m_qqTextFiled->resignFirstResponder();
    m_plainTextView->resignFirstResponder();
    kit::ViewController::touchesBegan(touches, event);
}

void ContactMethodViewController::keyboardShowNotification(const kit::Notification& notification)
{
    auto* nav = navigationController();
    // The page can still receive the notification while another page is pushed over it; the
    // keyboard then belongs to that page and this view must stay where it is.
    if (!nav || nav->topViewController().get() != this)
        return;
    const double H = screenHeight();
    double duration = kit::Keyboard::durationFromUserInfo(notification.userInfo);
    double keyboardHeight = kit::Keyboard::frameFromUserInfo(notification.userInfo).height();
    // Only the other-text box lifts the form; a field taking the keyboard puts it back at rest.
    const bool lift = m_plainTextView->isFirstResponder();
    // With a screen 667 high and a keyboard of 216, lifting puts the view's bottom edge at 451,
    // just above the keyboard.
    kit::View::animate(duration, [&] { view()->setBottom(lift ? H - keyboardHeight : H); });
}

// Needs no check for the top page: the bottom edge at the screen's height is the rest position,
// whichever page is showing.
void ContactMethodViewController::keyboardWillHide(const kit::Notification& notification)
{
    double duration = kit::Keyboard::durationFromUserInfo(notification.userInfo);
    kit::View::animate(duration, [&] { view()->setBottom(screenHeight()); });
}

} // namespace mirel
