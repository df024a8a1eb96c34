#pragma once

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

// "填写个人资料", the first step of applying to run a theme: the applicant's name, QQ number
// and an introduction of at least 30 characters. "下一步" checks them in that order and hands
// them to the second step.
class CreateThemeViewController : public BaseViewController, public kit::TextViewDelegate {
public:
    static constexpr const char* noNameText = "你还没有填姓名";
    static constexpr const char* noQQText = "你还没有填写QQ号";
    static constexpr const char* noIntroductionText = "你还没有介绍下你自己噢";
    static constexpr const char* badQQText = "请填写正确的ＱＱ号";
    static constexpr const char* shortIntroductionText = "介绍你自己的文字不得少于３０字，装逼的人连３０个字都说出不来么？";

    const char* className() const override { return "CreateThemeViewController"; }
    void viewDidLoad() override;
    void nextButtonClick();
    // A QQ number: 5 to 10 digits and nothing else.
    static bool isPureInt(const std::string& text);

    bool shouldChangeText(kit::TextView& textView, kit::TextRange range, const std::string& replacement) override;
    void textViewDidChange(kit::TextView& textView) override;
    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;

    const std::shared_ptr<kit::TextField>& nameTextFiled() const { return m_nameTextFiled; }
    const std::shared_ptr<kit::TextField>& qqTextFiled() const { return m_qqTextFiled; }
    const std::shared_ptr<kit::TextView>& plainTextView() const { return m_plainTextView; }
    const std::shared_ptr<kit::Label>& textHintLabel() const { return m_textHintLabel; }
    const std::shared_ptr<kit::View>& plainBackView() const { return m_plainBackView; }
    const std::shared_ptr<kit::Button>& nextButton() const { return m_nextButton; }

private:
    void initViews();

    std::shared_ptr<kit::ScrollView> m_scrollView;
    std::shared_ptr<kit::TextField> m_nameTextFiled;
    std::shared_ptr<kit::TextField> m_qqTextFiled;
    std::shared_ptr<kit::TextView> m_plainTextView;
    std::shared_ptr<kit::Label> m_textHintLabel;
    std::shared_ptr<kit::View> m_plainBackView;
    std::shared_ptr<kit::Button> m_nextButton;
};

} // namespace mirel
