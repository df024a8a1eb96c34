#include "Main/Duel/DuelDetailViewController.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/Button.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Duel/DuelMuteBanner.h"
#include "Main/Duel/DuelPrivilegeWindow.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>

// Where the reply composer plugs into the thread: the mute banner that covers its bar, the own
// replies shown at once, and the privilege window that a reply to an unfollowed theme opens.

namespace mirel {

// MARK: Composer seam

void DuelDetailViewController::appendOwnReplyRows(const ModelList<DuelDetailComListModel>& rows)
{
    auto& list = *m_duelDetailTableView;
    list.dataList()->insert(list.dataList()->end(), rows.begin(), rows.end());
    m_ownReplyRows.insert(m_ownReplyRows.end(), rows.begin(), rows.end());
    list.reloadData();
    if (const std::size_t count = list.dataList()->size())
        list.scrollToRowAtIndexPath(kit::IndexPath::forRow(count - 1, 0), kit::TableViewScrollPosition::Bottom, true);
}

std::shared_ptr<kit::View> DuelDetailViewController::composerReplyList() { return m_duelDetailTableView; }

std::shared_ptr<kit::View> DuelDetailViewController::composerBarCover() { return m_bandView; }

void DuelDetailViewController::composerDidPostReply(const ComposerOwnReply& reply)
{
    // The own rows carry the signed-in user as their author, so the starter's mark and the
    // block menu read them as they read the server's rows.
    const auto& user = LoginModel::shareLoginModel().userInfoModel;
    const std::int64_t author = user ? user->userInfoModelId : 0;
    auto row = [&](const std::string& content, const std::string& picture) {
        auto model = std::make_shared<DuelDetailComListModel>();
        model->ownerId = author;
        model->name = reply.name;
        model->avatar = reply.avatar;
        model->publishTime = reply.publishTime;
        model->content = content;
        model->emotionString = picture;
        return model;
    };
    ModelList<DuelDetailComListModel> rows;
    if (reply.pictures.empty()) {
        rows.push_back(row(reply.content, ""));
    } else {
        // The picture rows carry no text: the thread shows a picture reply as its pictures.
        for (const auto& picture : reply.pictures)
            rows.push_back(row("", picture));
        keepAlbumPicksInRecentList();
    }
    appendOwnReplyRows(rows);
}

bool DuelDetailViewController::composerHandlesRefusal(const kit::Json& reply)
{
    if (replyMessage(reply) != "not_follow_this_theme")
        return false;
    showPrivilegeWindow(kit::bindWeak(m_composer, &ReplyComposer::sendAfterFollow));
    return true;
}

void DuelDetailViewController::takeComposerAlbumPicks()
{
    if (!m_composer || !m_composer->isDelete())
        return;
    for (const auto& entry : m_composer->deleteImageArray()) {
        if (m_recentAtOpen.contains(entry.imageName))
            continue;
        if (std::ranges::none_of(m_deleteImageArray, [&](const LocalSaveModelPicModel& kept) { return kept.imageName == entry.imageName; }))
            m_deleteImageArray.push_back(entry);
    }
    m_isDelete = true;
}

// MARK: Mute banner and privilege window

void DuelDetailViewController::initBandView()
{
    m_bandView = std::make_shared<DuelMuteBanner>(screenWidth(), screenHeight() - 117);
    view()->addSubview(m_bandView);
}

void DuelDetailViewController::updateJinyanLable() { m_bandView->updateJinyanLable(m_leftTime); }

void DuelDetailViewController::initPrivilegeAlertView()
{
    m_privilegeAlertWindow = std::make_shared<DuelPrivilegeWindow>();
    m_privilegeAlertWindow->onFollow = kit::bindWeak(this, &DuelDetailViewController::followButtonClick);
    m_privilegeAlertWindow->onDecline = kit::bindWeak(this, &DuelDetailViewController::noFollowButtonClick);
    m_privilegeAlertWindow->onMaskTap = kit::bindWeak(this, &DuelDetailViewController::alertWindowTapClick);
}

void DuelDetailViewController::showPrivilegeWindow(std::function<void()> afterFollow)
{
    m_afterFollow = std::move(afterFollow);
    m_privilegeAlertWindow->setHidden(false);
}

void DuelDetailViewController::followButtonClick()
{
    // A second tap while the follow is out would ask again, and the server refuses a follow it
    // already holds ("不可重复关注") over the thread.
    if (m_followOut)
        return;
    m_followOut = true;
    m_privilegeAlertWindow->followButton()->setEnabled(false);
    std::weak_ptr<DuelDetailViewController> weak = kit::weakFrom(this);
    FollowThemeHttpManager::followThemeDoneWithThemeID(m_themeId, [weak](bool success, const kit::Json& reply) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_followOut = false;
        self->m_privilegeAlertWindow->followButton()->setEnabled(true);
        if (!success) {
            // The window stays, so the user can try again or decline.
            UIUtilTool::showHUD(ReplyReader::refusalMessageOr(reply, "抱歉，服务器出错啦！"), 1.0, *self->view());
            return;
        }
        self->m_privilegeAlertWindow->setHidden(true);
        if (auto resend = self->m_afterFollow)
            resend();
    });
}

void DuelDetailViewController::noFollowButtonClick() { m_privilegeAlertWindow->setHidden(true); }

void DuelDetailViewController::alertWindowTapClick() { m_privilegeAlertWindow->setHidden(true); }

} // namespace mirel
