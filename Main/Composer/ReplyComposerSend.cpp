#include "Main/Composer/ReplyComposer.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/FirstFrameJpeg.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/AlertAction.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Navigation/AlertController.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/PictureUploadBatch.h"
#include "Main/Network/PostbbsModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace mirel {

namespace {

std::int64_t composerNowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The question's alert may still be on its way in or out when it is answered: the editor comes
// up once the screen presents nothing, looking again every tenth of a second for a while.
void composerPresentWhenFree(const std::shared_ptr<ReplyComposerHost>& host, std::shared_ptr<kit::ViewController> screen, int triesLeft)
{
    kit::ViewController& presenter = host->composerScreen();
    auto* stack = presenter.navigationController();
    const bool busy = stack ? stack->presentedViewController() != nullptr : presenter.presentedViewController() != nullptr;
    if (!busy || triesLeft <= 0) {
        presenter.presentViewController(screen, true);
        return;
    }
    std::weak_ptr<ReplyComposerHost> weakHost = host;
    kit::dispatchAfter(0.1, [weakHost, screen, triesLeft] {
        if (auto h = weakHost.lock())
            composerPresentWhenFree(h, screen, triesLeft - 1);
    });
}

} // namespace

// MARK: The tap

void ReplyComposer::sendButtonAction()
{
    if (m_run.isRunning())
        return;
    if (m_preparingPick) {
        // The pick's photos are still being read: the send goes with them once they are in.
        m_sendWhenPrepared = true;
        return;
    }
    auto send = composeSend();
    if (!send) {
        // Nothing to send: nothing is asked, followed or posted.
        const bool picturePage = m_configuration.contentRule == ReplyContentRule::ByLastTouched && m_picturesTouchedLast;
        if (m_configuration.form != ReplyComposerForm::PicturesOnly && !picturePage && m_commentTextView->text().empty())
            m_textHintLabel->setHidden(false);
        if (auto* view = hostView(); view && !m_configuration.texts.empty.empty())
            UIUtilTool::showHUD(m_configuration.texts.empty, 1.0, *view);
        return;
    }
    send->generation = *m_run.begin();
    if (AppSettings::object(SettingsKeys::firstSendBBS).is_null()) {
        askNickname(send);
        return;
    }
    followThenPost(send);
}

void ReplyComposer::sendAfterFollow()
{
    if (m_run.isRunning())
        return;
    auto send = composeSend();
    if (!send)
        return;
    send->generation = *m_run.begin();
    sendPostRequest(send);
}

ReplyComposer::SendPtr ReplyComposer::composeSend()
{
    auto send = std::make_shared<Send>();
    const bool picturesOnly = m_configuration.form == ReplyComposerForm::PicturesOnly;
    send->content = picturesOnly ? std::string() : m_commentTextView->text();
    switch (m_configuration.contentRule) {
    case ReplyContentRule::PicturesWhenChosen:
        send->withPictures = picturesOnly || !m_postImageArrays.empty();
        break;
    case ReplyContentRule::ByLastTouched:
        send->withPictures = picturesOnly || m_picturesTouchedLast;
        break;
    }
    if (send->withPictures ? m_postImageArrays.empty() : send->content.empty())
        return nullptr;
    if (send->withPictures)
        send->keys = m_postImageArrays;
    return send;
}

bool ReplyComposer::isCurrent(const SendPtr& send) const { return send && m_run.isCurrent(send->generation); }

// MARK: Nickname and follow

void ReplyComposer::askNickname(SendPtr send)
{
    auto host = m_host.lock();
    if (!host) {
        endSend("");
        return;
    }
    auto weak = kit::weakFrom(this);
    auto alert = kit::AlertController::make(nicknameQuestion, "", kit::AlertControllerStyle::Alert);
    alert->addAction(kit::AlertAction::make("不修改", kit::AlertActionStyle::Cancel, [weak, send](kit::AlertAction&) {
        AppSettings::setBool(SettingsKeys::firstSendBBS, true);
        auto self = weak.lock();
        if (self && self->isCurrent(send))
            self->sendPostRequest(send); // the first reply goes out without following
    }));
    alert->addAction(kit::AlertAction::make("修改", kit::AlertActionStyle::Default, [weak, send](kit::AlertAction&) {
        AppSettings::setBool(SettingsKeys::firstSendBBS, true);
        auto self = weak.lock();
        if (!self || !self->isCurrent(send))
            return;
        self->endSend(""); // nothing is sent: the next tap follows and sends
        self->openNicknameEditor();
    }));
    if (!host->composerScreen().presentViewController(alert, true))
        endSend("");
}

void ReplyComposer::openNicknameEditor()
{
    auto host = m_host.lock();
    if (!host)
        return;
    auto editor = std::make_shared<ModifyNameViewController>();
    editor->delegate = std::weak_ptr<ModeifyNameViewControllerDelegate>(kit::weakFrom(this));
    if (auto user = LoginModel::shareLoginModel().userInfoModel)
        editor->currentName = user->name;
    composerPresentWhenFree(host, std::make_shared<BaseNavViewController>(editor), 20);
}

void ReplyComposer::followThenPost(SendPtr send)
{
    auto host = m_host.lock();
    if (!host) {
        endSend("");
        return;
    }
    if (waitsForTheme(send, &ReplyComposer::followThenPost))
        return;
    send->followAsked = true;
    FollowThemeHttpManager::followThemeDoneWithThemeID(host->composerThemeId(), kit::bindWeak(this, &ReplyComposer::followThemeBlock, send));
}

void ReplyComposer::followThemeBlock(SendPtr send, bool ok, const kit::Json& reply)
{
    if (!isCurrent(send))
        return;
    if (ok) {
        // Said only once the reply itself has been accepted.
        send->followedNew = true;
        sendPostRequest(send);
        return;
    }
    const std::string message = replyMessage(reply);
    if (message == alreadyFollowingText) {
        sendPostRequest(send);
        return;
    }
    endSend(message.empty() ? m_run.texts().serverError : message);
}

// MARK: Waiting for the theme

bool ReplyComposer::waitsForTheme(const SendPtr& send, ThemeStep step)
{
    auto host = m_host.lock();
    if (!host || host->composerThemeKnown())
        return false;
    // Nothing goes out yet: a follow or a reply without the theme would be refused, after the
    // photos had been uploaded for nothing.
    m_themeWait = {send, step};
    m_run.showWaitWindow();
    host->composerLearnTheme();
    return true;
}

void ReplyComposer::themeArrived()
{
    auto wait = std::exchange(m_themeWait, {});
    if (isCurrent(wait.send))
        (this->*wait.step)(wait.send);
}

bool ReplyComposer::themeFailed(const ReplyResult& result)
{
    auto wait = std::exchange(m_themeWait, {});
    if (!isCurrent(wait.send))
        return false;
    endSend(m_run.failureText(result));
    return true;
}

// MARK: Uploads and the reply

void ReplyComposer::sendPostRequest(SendPtr send)
{
    if (m_configuration.form != ReplyComposerForm::PicturesOnly && m_commentTextView->isFirstResponder())
        m_commentTextView->resignFirstResponder();
    if (waitsForTheme(send, &ReplyComposer::sendPostRequest))
        return;
    if (send->withPictures) {
        readPicturesThenUpload(send);
        return;
    }
    m_run.showWaitWindow();
    postComment(send, "");
}

void ReplyComposer::readPicturesThenUpload(SendPtr send)
{
    // Every chosen picture's file is looked for before anything shows or goes out, off the main
    // thread: a picture that has gone ends the send here, with the choice kept.
    auto weak = kit::weakFrom(this);
    kit::dispatchGlobalAsync(kit::QueuePriority::High, [weak, keys = send->keys, send] {
        auto& cache = kit::ImageCache::shared();
        const bool readable = std::ranges::all_of(keys, [&](const std::string& key) { return cache.diskHasKey(key); });
        kit::dispatchMainAsync([weak, send, readable] {
            auto self = weak.lock();
            if (!self || !self->isCurrent(send))
                return;
            if (!readable) {
                self->endSend(self->m_run.texts().unreadablePicture);
                return;
            }
            self->startUploads(send);
        });
    });
}

std::expected<std::string, std::string> ReplyComposer::uploadBytesForKey(const std::string& key, std::size_t maxBytes)
{
    auto kept = kit::ImageCache::shared().bytesFromDisk(key);
    if (!kept || kept->empty())
        return std::unexpected("the picture's file has gone");
    const std::string_view bytes(reinterpret_cast<const char*>(kept->data()), kept->size());
    // An animated picture goes as the file it is kept in, unchanged: its frames are walked (no
    // pixel decoded) only to tell it from a still one, each within what one frame may cost and
    // never all of them decoded at once, so an ordinary screen recording goes as it is.
    if (kit::GifDecoder::matches(bytes)) {
        auto layout = kit::GifFrameReader::checkedLayout(bytes, kit::limitsFrameByFrame(kit::DecodeLimits {}));
        if (!layout)
            return std::unexpected(layout.error());
        if (!layout->error.empty())
            return std::unexpected(layout->error);
        if (layout->frames.size() > 1)
            return std::string(bytes);
    }
    // A still one goes as a JPEG at half quality, encoded a band of rows at a time as its file is
    // decoded (the bytes encoding it whole would make), so a photo larger than any frame a
    // decode may make goes too, and what it holds is charged to the budget for decoded pixels.
    // One whose JPEG at its own size is more than the server takes (a 200-megapixel photo's is
    // about 14 MB) goes at the largest of a half, a quarter... of its sides that fits.
    auto still = kit::FirstFrameJpeg::encodeWithin(bytes, 0.5, maxBytes, kit::PixelBudget::shared());
    if (!still)
        return std::unexpected(still.error());
    if (still->empty())
        return std::unexpected("the picture cannot be encoded");
    return still;
}

void ReplyComposer::startUploads(SendPtr send)
{
    m_run.showWaitWindow();
    hideSeekKeyBoard();
    m_showFaceView = true;
    if (m_configuration.sendsUsageEvents)
        LogRequestModel::postJsonLogWithAction(LogAction::theme_new_comment_emotion, std::to_string(send->keys.size()));
    // One picture at a time is read, decoded and encoded on the worker pool; each goes out as soon
    // as it is ready.
    std::vector<PictureUploadBatch::Prepare> prepares;
    const std::size_t maxBytes = AppConfig::shared().maxUploadBytes;
    for (const std::string& key : send->keys)
        prepares.push_back([key, maxBytes] { return uploadBytesForKey(key, maxBytes); });
    m_run.keepUploads(PictureUploadBatch::startPrepared(std::move(prepares), "full_url", kit::bindWeak(this, &ReplyComposer::uploadsEnded, send)));
}

void ReplyComposer::uploadsEnded(SendPtr send, PictureUploadBatch::Outcome outcome)
{
    if (!isCurrent(send))
        return;
    if (!outcome.ok) {
        endSend(m_run.failureText(outcome));
        return;
    }
    send->addresses = std::move(outcome.addresses);
    postComment(send, PictureUploadBatch::joined(send->addresses));
}

void ReplyComposer::postComment(SendPtr send, const std::string& urls)
{
    auto host = m_host.lock();
    if (!host) {
        endSend("");
        return;
    }
    PostbbsModel::newApiPostbbsComment(send->content, host->composerThemeId(), host->composerTopicId(), host->composerResponseId(), urls,
        kit::bindWeak(this, &ReplyComposer::commentBlock, send));
}

void ReplyComposer::commentBlock(SendPtr send, bool ok, const ReplyResult& result)
{
    if (!isCurrent(send))
        return;
    if (ok) {
        finishAccepted(send);
        return;
    }
    auto host = m_host.lock();
    if (host && !ReplyReader::isError(result) && !send->followAsked && host->composerFollowsWhenRefusedForNotFollowing()
        && replyMessage(ReplyReader::replyOf(result)) == notFollowingText) {
        // Once only: a send that followed first and is still refused ends with the message.
        followThenPost(send);
        return;
    }
    if (host && !ReplyReader::isError(result) && host->composerHandlesRefusal(ReplyReader::replyOf(result))) {
        endSend("");
        return;
    }
    endSend(m_run.failureText(result));
}

// MARK: Outcomes

void ReplyComposer::finishAccepted(SendPtr send)
{
    const std::string message = send->followedNew ? m_configuration.texts.successFollowed : m_configuration.texts.success;
    endSend(message);

    ComposerOwnReply reply;
    if (auto user = LoginModel::shareLoginModel().userInfoModel) {
        reply.name = user->name;
        reply.avatar = user->avatar;
    }
    reply.publishTime = composerNowMilliseconds();
    reply.content = send->content;
    reply.pictures = send->addresses;

    if (send->withPictures) {
        // The album picks are spent: they stay in the recent list, and a later pick starts a
        // list of its own, so leaving after it takes out only what that pick added.
        m_isDelete = false;
        m_deleteImageArray.clear();
        m_currentSelectPictures.clear();
        m_selectedPhotos.clear();
        if (m_configuration.sendsUsageEvents)
            LogRequestModel::postJsonLogWithAction(LogAction::bbs_new_comment_emotion, std::to_string(reply.pictures.size()));
        reloadSelectViewHideDataList();
    }
    // The sent text leaves the box before the box shrinks back; text typed since stays. In the
    // thread a reply of pictures leaves the box as it was: its text went along with them, and
    // the box is the text page's, not the pictures'.
    const bool keepsText = send->withPictures && m_configuration.contentRule == ReplyContentRule::ByLastTouched;
    if (!keepsText && !send->content.empty() && m_commentTextView->text() == send->content)
        m_commentTextView->setText("");
    m_arrowImgView->setImage(kit::Image::named("jianpan_up.png"));
    hiddenEmojiKeyBoardAnimation();
    if (auto host = m_host.lock())
        host->composerDidPostReply(reply);
}

void ReplyComposer::endSend(const std::string& message)
{
    m_themeWait = {};
    m_run.end(message, hostView());
}

} // namespace mirel
