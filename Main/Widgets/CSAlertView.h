#pragma once

#include "Kit/UI/Views/View.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class Button;
class Control;
class Label;
}

namespace mirel {

class CSAlertView;

class CSAlertViewDelegate {
public:
    virtual ~CSAlertViewDelegate() = default;
    // 0 for the cancel (left) button, 1 for the other (right) one.
    virtual void clickedButtonAtIndex(CSAlertView& alertView, std::int32_t buttonIndex) = 0;
};

// The app's own alert: a white box with a bold title, a green rule, a grey message and two
// buttons, shown on the overlay window. It reports the tapped button to its delegate and stays
// until the delegate calls hidden().
class CSAlertView : public kit::View {
public:
    static constexpr std::int64_t cancelButtonTag = 9000;
    static constexpr std::int64_t otherButtonTag = 9001;

    CSAlertView(std::string title, std::string message, std::weak_ptr<CSAlertViewDelegate> delegate, std::string cancelButtonTitle,
        std::string otherButtonTitle);

    const char* className() const override { return "CSAlertView"; }

    void show();
    void hidden();
    void buttonAction(kit::Control& button);

    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    const std::string& cancelButtonTitle() const { return m_cancelButtonTitle; }
    const std::string& otherButtonTitle() const { return m_otherButtonTitle; }
    void setDelegate(std::weak_ptr<CSAlertViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<CSAlertViewDelegate> delegate() const { return m_delegate.lock(); }

    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<kit::Label>& descLabel() const { return m_descLabel; }
    const std::shared_ptr<kit::View>& seperatorLine() const { return m_seperatorLine; }
    const std::shared_ptr<kit::Button>& cancelButton() const { return m_cancelButton; }
    const std::shared_ptr<kit::Button>& okButton() const { return m_okButton; }

private:
    void initSubviews();

    std::weak_ptr<CSAlertViewDelegate> m_delegate;
    std::string m_title, m_message, m_cancelButtonTitle, m_otherButtonTitle;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<kit::View> m_seperatorLine;
    std::shared_ptr<kit::Label> m_descLabel;
    std::shared_ptr<kit::Button> m_cancelButton;
    std::shared_ptr<kit::Button> m_okButton;
};

} // namespace mirel
