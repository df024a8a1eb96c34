/*
 * Collects a theme and a reason, checks them and sends them together with the three texts set on
 * the screen beforehand. Those texts must be set before the button is tapped, since they are read
 * only at sending. m_sending covers the time from a valid tap to the answer. A failure clears it
 * and shows a message; a success stores the flag on the main run loop, then clears it and pushes
 * the status screen.
 */
#include "Main/Theme/FinishThemeViewController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Text/TextField.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Theme/CheckThemeViewController.h"
#include "Main/Theme/ThemeApplicationForm.h"
#include "Main/Theme/ThemeReplyText.h"

namespace mirel {

void FinishThemeViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("填写主题资料");
    initViews();
}

void FinishThemeViewController::initViews()
{
    using Form = ThemeApplicationForm;
    m_scrollView = Form::addScrollView(*view());
    auto& scroll = *m_scrollView;
    // Each helper's returned bottom edge places the next piece, so pieces can't be reordered
    // without passing the edges along anew.
    double bottom = Form::addNoticeStrip(scroll, "靠什么主题来装B，说出来听听，不靠谱不给过哦~");
    bottom = Form::addCaption(scroll, "你想要的主题", bottom + 20);
    std::shared_ptr<kit::View> box;
    // The call returns the text field, while the next caption hangs on the box around it, which
    // comes back through the last argument.
    m_nameTextFiled = Form::addFieldBox(scroll, bottom + 5, "名字起的好，装B没烦恼", &box);
    bottom = Form::addCaption(scroll, "为什么选这个主题", box->bottom() + 15, 120);
    m_plainBackView = Form::addBox(scroll, bottom + 5, Form::textBoxHeight);
    m_plainTextView = Form::addTextView(*m_plainBackView);
    m_plainTextView->setDelegate(kit::weakFrom(this));
    m_textHintLabel = Form::addHintLabel(*m_plainTextView, "告诉我们你选这个主题的理由(不少于30字)", {5, 0, m_plainTextView->width() - 10, 50}, 17);
    m_nextButton = Form::addButton(scroll, "提交申请", m_plainBackView->bottom() + 21);
    m_nextButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &FinishThemeViewController::nextButtonClick));
}

void FinishThemeViewController::nextButtonClick()
{
    if (m_sending)
        return; // one application at a time: a second tap would send it twice
    // The first failed check decides the message, so an empty reason is reported as missing and
    // not as too short.
    const std::string subject = m_nameTextFiled->text();
    const std::string reason = m_plainTextView->text();
    const char* problem = nullptr;
    if (subject.empty())
        problem = noThemeText;
    else if (reason.empty())
        problem = noReasonText;
    else if (!ThemeApplicationForm::isLongEnough(reason))
        problem = shortReasonText;
    if (problem) {
        UIUtilTool::showHUD(problem, 1.0, *view());
        return;
    }
    m_sending = true;
    // Held weakly so that a waiting request doesn't keep a closed screen alive.
    std::weak_ptr<FinishThemeViewController> weak = kit::weakFrom(this);
    FollowThemeHttpManager::establishThemeDoneWithThemeName(m_themeName, m_qq, m_introduction, subject, reason,
        [weak](bool success, const kit::Json&, const kit::Json& reply) {
            if (!success) {
                if (auto self = weak.lock())
                    self->applied(false, reply);
                return;
            }
            // The application is on the server whatever became of this screen: the app
            // remembers it, so "我要开通主题" shows its status rather than a second application
            // that would replace it. Only showing the status needs the screen.
            kit::RunLoop::main().post([weak] {
                AppSettings::setBool(SettingsKeys::isCheckIn, true);
                if (auto self = weak.lock())
                    self->applied(true, kit::Json());
            });
        });
}

void FinishThemeViewController::applied(bool success, const kit::Json& reply)
{
    if (!success) {
        // Frees the button for another try; the typed texts stay in their fields.
        m_sending = false;
        UIUtilTool::showHUD(replyMessageOr(reply, serverErrorText), 1.0, *view());
        return;
    }
    showStatusScreen();
}

void FinishThemeViewController::showStatusScreen()
{
    // Cleared even without a navigation controller, so the button works again if the user comes
    // back to this screen.
    m_sending = false;
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<CheckThemeViewController>(), true);
}

bool FinishThemeViewController::shouldChangeText(kit::TextView& textView, kit::TextRange, const std::string& replacement)
{
    // Only a lone line break closes the keyboard. Pasted text such as "a\nb" differs from it and
    // goes in, break included.
    if (replacement == "\n") {
        textView.resignFirstResponder();
        return false;
    }
    return true;
}

void FinishThemeViewController::textViewDidChange(kit::TextView& textView) { m_textHintLabel->setHidden(!textView.text().empty()); }

void FinishThemeViewController::touchesBegan(const kit::TouchSet& touches, const kit::Event& event)
{
    m_nameTextFiled->resignFirstResponder();
    m_plainTextView->resignFirstResponder();
    BaseViewController::touchesBegan(touches, event);
}

} // namespace mirel
