#include "Main/Post/FatieViewController.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/AlertAction.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Navigation/AlertController.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/PostbbsModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

// MARK: The tap

void FatieViewController::publishAction()
{
    if (m_run.isRunning() || !isPublishEnabled())
        return;
    if (!AppSettings::object(SettingsKeys::firstSendBBS).is_null()) {
        postbbsDone();
        return;
    }
    modifyUserNameAndAvatarAlert();
    changeNavOriginButtonStatus();
}

void FatieViewController::modifyUserNameAndAvatarAlert()
{
    auto alert = kit::AlertController::make(nicknameQuestion, "", kit::AlertControllerStyle::Alert);
    auto weak = kit::weakFrom(this);
    alert->addAction(kit::AlertAction::make("不修改", kit::AlertActionStyle::Cancel, [weak](kit::AlertAction&) {
        AppSettings::setBool(SettingsKeys::firstSendBBS, true);
        if (auto self = weak.lock())
            self->postbbsDone();
    }));
    alert->addAction(kit::AlertAction::make("修改", kit::AlertActionStyle::Default, [weak](kit::AlertAction&) {
        AppSettings::setBool(SettingsKeys::firstSendBBS, true);
        auto self = weak.lock();
        if (!self)
            return;
        self->m_awaitingName = true;
        auto editor = std::make_shared<ModifyNameViewController>();
        editor->delegate = std::weak_ptr<ModeifyNameViewControllerDelegate>(weak);
        if (auto user = LoginModel::shareLoginModel().userInfoModel)
            editor->currentName = user->name;
        auto nav = std::make_shared<BaseNavViewController>(editor);
        // The alert is on its way out: the editor comes up once it has gone.
        kit::dispatchAfter(kit::ViewController::presentationDuration + 0.05,
            kit::bindWeak(weak, [nav](FatieViewController& screen) { screen.presentViewController(nav, true); }));
    }));
    if (!presentViewController(alert, true))
        changeThePublishButtonStatus();
}

void FatieViewController::modifiyUserInfoWithNickName(const std::string&)
{
    // The editor closes before the server has taken the name: the post waits for the name, and
    // goes as soon as the screen is back in front (at once when it already is).
    if (!m_awaitingName)
        return;
    m_awaitingName = false;
    m_nameModified = true;
    if (isInFront())
        postbbsDone();
}

bool FatieViewController::isInFront()
{
    auto* nav = navigationController();
    if (!nav || nav->topViewController().get() != this || !view()->window())
        return false;
    return !presentedViewController() && !nav->presentedViewController();
}

// MARK: The posting sequence

void FatieViewController::postbbsDone()
{
    // Runs for one tap only: the editor's return does not start it again later.
    m_nameModified = false;
    m_awaitingName = false;
    const auto post = m_run.begin();
    if (!post)
        return;
    if (themeId != squareId && !m_currentSelectPictures.empty())
        LogRequestModel::postJsonLogWithAction("theme_new_topic_emotion", std::to_string(m_currentSelectPictures.size()));
    changeNavOriginButtonStatus();
    m_titleTextField->resignFirstResponder();
    m_descTextView->resignFirstResponder();
    m_run.showWaitWindow();

    // Each photo goes as its file's bytes, unchanged, read on the worker pool one at a time as
    // the uploads go out, in the order of the grid. No deadline of the screen's own: the HTTP
    // client ends an exchange that stalls, never one that keeps moving.
    std::vector<PictureUploadBatch::Prepare> prepares;
    for (const auto& asset : m_currentSelectPictures)
        prepares.push_back([asset] { return asset->bytes(); });
    m_postedPictures = prepares.size();
    m_run.keepUploads(PictureUploadBatch::startPrepared(std::move(prepares), "file_path", kit::bindWeak(this, &FatieViewController::uploadsEnded, *post)));
}

void FatieViewController::uploadsEnded(SendRun::Token post, PictureUploadBatch::Outcome outcome)
{
    if (!m_run.isCurrent(post))
        return;
    if (!outcome.ok) {
        endPosting(m_run.failureText(outcome));
        return;
    }
    PostbbsModel::postbbsWithTitle(m_titleTextField->text(), m_descTextView->text(), PictureUploadBatch::joined(outcome.addresses), themeId,
        bbsType, kit::bindWeak(this, &FatieViewController::topicPosted, post));
}

void FatieViewController::topicPosted(SendRun::Token post, bool ok, const ReplyResult& result)
{
    if (!m_run.isCurrent(post))
        return;
    if (!ok) {
        endPosting(m_run.failureText(result));
        return;
    }
    const std::string message = ReplyReader::refusalMessageOr(result, "");
    endPosting("");
    LogRequestModel::postJsonLogWithAction("bbs_new_topic", std::string());
    LogRequestModel::postJsonLogWithAction("bbs_new_topic_emotion", std::to_string(m_postedPictures));
    auto keep = kit::sharedFrom(this); // the pop below may let the screen go
    if (finishBlock)
        finishBlock();
    auto* nav = navigationController();
    if (!nav)
        return;
    // On the stack's own view, so the hint stays in sight after the pop.
    if (!message.empty() && nav->view())
        UIUtilTool::showHUD(message, 1.0, *nav->view());
    // Only this screen is popped, and only while it is the one on top.
    if (nav->topViewController().get() == this)
        nav->popViewControllerAnimated(true);
}

void FatieViewController::endPosting(const std::string& message)
{
    m_run.end(message, view().get());
    changeThePublishButtonStatus();
}

} // namespace mirel
