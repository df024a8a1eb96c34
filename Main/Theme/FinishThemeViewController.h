#pragma once

#include "Kit/Core/Json.h"
#include "Kit/UI/Text/TextView.h"
#include "Main/Screens/BaseViewController.h"

#include <memory>
#include <string>

namespace kit {
class Button;
class Label;
class ScrollView;
class TextField;
} // namespace kit

namespace mirel {

// "填写主题资料", the second step: the theme wanted and the reason for it (at least 30
// characters). "提交申请" sends the application with the first step's entries; once the server
// has taken it, "isCheckIn" is set and the status screen follows. The button does nothing while
// the application is on its way.
class FinishThemeViewController : public BaseViewController, public kit::TextViewDelegate {
public:
    static constexpr const char* noThemeText = "你还没有填主题";
    static constexpr const char* noReasonText = "你还没有介绍下你自己噢";
    static constexpr const char* shortReasonText = "你选主题的理由不能少于３０字";
    static constexpr const char* serverErrorText = "抱歉，服务器出错啦！";

    const char* className() const override { return "FinishThemeViewController"; }

    const std::string& themeName() const { return m_themeName; }
    void setThemeName(std::string name) { m_themeName = std::move(name); }
    const std::string& qq() const { return m_qq; }
    void setQq(std::string qq) { m_qq = std::move(qq); }
    const std::string& introduction() const { return m_introduction; }
    void setIntroduction(std::string introduction) { m_introduction = std::move(introduction); }

    void viewDidLoad() override;
    void nextButtonClick();

    bool shouldChangeText(kit::TextView& textView, kit::TextRange range, const std::string& replacement) override;
    void textViewDidChange(kit::TextView& textView) override;
    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;

    const std::shared_ptr<kit::TextField>& nameTextFiled() const { return m_nameTextFiled; }
    const std::shared_ptr<kit::TextView>& plainTextView() const { return m_plainTextView; }
    const std::shared_ptr<kit::Label>& textHintLabel() const { return m_textHintLabel; }
    const std::shared_ptr<kit::View>& plainBackView() const { return m_plainBackView; }
    const std::shared_ptr<kit::Button>& nextButton() const { return m_nextButton; }
    bool isSending() const { return m_sending; }

private:
    void initViews();
    void applied(bool success, const kit::Json& reply);
    void showStatusScreen();

    std::string m_themeName;
    std::string m_qq;
    std::string m_introduction;
    std::shared_ptr<kit::ScrollView> m_scrollView;
    std::shared_ptr<kit::TextField> m_nameTextFiled;
    std::shared_ptr<kit::TextView> m_plainTextView;
    std::shared_ptr<kit::Label> m_textHintLabel;
    std::shared_ptr<kit::View> m_plainBackView;
    std::shared_ptr<kit::Button> m_nextButton;
    bool m_sending = false;
};

} // namespace mirel
