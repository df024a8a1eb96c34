#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Text/TextView.h"

#include <memory>
#include <vector>

namespace kit {
class Button;
class Label;
class TextField;
} // namespace kit

namespace mirel {

// The contact details form ("联系方式"): e-mail, phone, QQ and any other way to be reached, kept
// with the feedback service so the developers can answer outside the app. "完成" sends them and
// is disabled until the service answers. The details the service took last are shown again
// when the form opens.
class ContactMethodViewController : public kit::ViewController, public kit::TextViewDelegate {
public:
    static constexpr const char* emptyText = "亲,用户信息为空";
    static constexpr const char* failedFormat = "更新用户信息失败%@";
    // The details last kept by the service, so the form shows them again next time.
    static constexpr const char* storedContactKey = "feedbackContactInfo";

    ContactMethodViewController() = default;
    void viewDidLoad() override;

    void finishClick() { updateInfo(); }
    void updateInfo();
    void backAction();
    // {"contact": {"email", "phone", "qq", "plain"}} from the inputs as they stand.
    kit::Json contactInfo() const;

    bool shouldChangeText(kit::TextView& textView, kit::TextRange range, const std::string& replacement) override;
    void textViewDidChange(kit::TextView& textView) override;
    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;

    const std::shared_ptr<kit::TextField>& emailTextFiled() const { return m_emailTextFiled; }
    const std::shared_ptr<kit::TextField>& phoneTextFiled() const { return m_phoneTextFiled; }
    const std::shared_ptr<kit::TextField>& qqTextFiled() const { return m_qqTextFiled; }
    const std::shared_ptr<kit::TextView>& plainTextView() const { return m_plainTextView; }
    const std::shared_ptr<kit::Label>& textHintLabel() const { return m_textHintLabel; }
    const std::shared_ptr<kit::Button>& finishButton() const { return m_finishButton; }

private:
    void initNavViews();
    void initViews();
    void showStoredContact();
    void updated(const kit::Json& info, std::optional<std::string> error);
    void keyboardShowNotification(const kit::Notification& notification);
    void keyboardWillHide(const kit::Notification& notification);

    std::shared_ptr<kit::TextField> m_emailTextFiled;
    std::shared_ptr<kit::TextField> m_phoneTextFiled;
    std::shared_ptr<kit::TextField> m_qqTextFiled;
    std::shared_ptr<kit::TextView> m_plainTextView;
    std::shared_ptr<kit::View> m_plainBackView;
    std::shared_ptr<kit::Label> m_textHintLabel;
    std::shared_ptr<kit::Button> m_finishButton;
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
