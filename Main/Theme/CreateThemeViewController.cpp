/*
 * Builds a scrolling form for name, QQ number and introduction, checks the input when the button
 * is tapped, and passes it on to the second step. The form helpers create and place the controls,
 * each returning what the next position is worked out from. This class is also the text view's
 * delegate, which it needs to drive the hint and to close the keyboard.
 */
#include "Main/Theme/CreateThemeViewController.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Text/TextField.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Theme/FinishThemeViewController.h"
#include "Main/Theme/ThemeApplicationForm.h"

namespace mirel {

void CreateThemeViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("填写个人资料");
    initViews();
}

void CreateThemeViewController::initViews()
{
    using Form = ThemeApplicationForm;
    m_scrollView = Form::addScrollView(*view());
    auto& scroll = *m_scrollView;
    double bottom = Form::addNoticeStrip(scroll, "英雄有出处，装B要适度。你若是人才，谁也拦不住。");
    bottom = Form::addCaption(scroll, "姓名", bottom + 20);
    std::shared_ptr<kit::View> box;
    // The helper returns the text field but also hands back the box around it through the last
    // argument. The next caption is placed below that box, so the variable is reused from row to
    // row and must be read before the next call overwrites it.
    m_nameTextFiled = Form::addFieldBox(scroll, bottom + 5, "阁下尊姓大名？", &box);
    bottom = Form::addCaption(scroll, "QQ", box->bottom() + 15);
    m_qqTextFiled = Form::addFieldBox(scroll, bottom + 5, "你这么牛B敢留下qq码?", &box);
    bottom = Form::addCaption(scroll, "介绍下自己", box->bottom() + 15);
    m_plainBackView = Form::addBox(scroll, bottom + 5, Form::textBoxHeight);
    m_plainTextView = Form::addTextView(*m_plainBackView);
    m_plainTextView->setDelegate(kit::weakFrom(this));
    m_textHintLabel = Form::addHintLabel(*m_plainTextView, "描述一下你的装B经历(不少于30字)", {0, 0, m_plainTextView->width() - 10, 30}, 15);
    m_nextButton = Form::addButton(scroll, "下一步", m_plainBackView->bottom() + 21);
    m_nextButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &CreateThemeViewController::nextButtonClick));
}

bool CreateThemeViewController::isPureInt(const std::string& text) { return ThemeApplicationForm::isQQNumber(text); }

void CreateThemeViewController::nextButtonClick()
{
    const std::string name = m_nameTextFiled->text();
    const std::string qq = m_qqTextFiled->text();
    const std::string introduction = m_plainTextView->text();
    // The first failing check wins and one message is shown at a time: with no name and a QQ
    // number of "12", the user is told about the name first. Empty fields are dealt with before
    // the format checks, so an empty QQ number gets its own message.
    const char* problem = nullptr;
    if (name.empty())
        problem = noNameText;
    else if (qq.empty())
        problem = noQQText;
    else if (introduction.empty())
        problem = noIntroductionText;
    else if (!isPureInt(qq))
        problem = badQQText;
    else if (!ThemeApplicationForm::isLongEnough(introduction))
        problem = shortIntroductionText;
    if (problem) {
        UIUtilTool::showHUD(problem, 1.0, *view());
        return;
    }
    // The values are set before the push, so the next screen has them by the time it appears.
    auto next = std::make_shared<FinishThemeViewController>();
    next->setThemeName(name);
    next->setQq(qq);
    next->setIntroduction(introduction);
    if (auto* nav = navigationController())
        nav->pushViewController(next, true);
}

// The return key arrives as a lone newline and closes the keyboard instead of entering a line
// break. Pasted text such as "a\nb" is a different replacement and is let through.
bool CreateThemeViewController::shouldChangeText(kit::TextView& textView, kit::TextRange, const std::string& replacement)
{
    if (replacement == "\n") {
        textView.resignFirstResponder();
        return false;
    }
    return true;
}

// Runs on each reported change, so the hint comes back once the text has been deleted again.
void CreateThemeViewController::textViewDidChange(kit::TextView& textView) { m_textHintLabel->setHidden(!textView.text().empty()); }

// A touch outside the controls closes the keyboard, whichever of the three inputs had it.
void CreateThemeViewController::touchesBegan(const kit::TouchSet& touches, const kit::Event& event)
{
    m_nameTextFiled->resignFirstResponder();
    m_qqTextFiled->resignFirstResponder();
    m_plainTextView->resignFirstResponder();
    BaseViewController::touchesBegan(touches, event);
}

} // namespace mirel
