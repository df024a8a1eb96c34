#pragma once

#include "Kit/Core/NotificationCenter.h"
#include "Main/ToolClass/BaseViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {
class Button;
class ImageView;
class Label;
class View;
} // namespace kit

namespace mirel {

// The mine page, root of the fourth tab ("我的"). Here it shows the user's header, the avatar
// and the nickname, drawn again from the session's user record whenever
// "updateUserInfoNotifition" says it changed. The local picture lists come with the picture
// screens.
class MadeViewController : public BaseViewController {
public:
    // Shown until the user record has arrived.
    static constexpr const char* placeholderNickName = "Mirel用户";

    MadeViewController() = default;
    ~MadeViewController() override;

    void viewDidLoad() override;

    // Redraws the nickname and the avatar from LoginModel's user record.
    void updateUserInfo();

    const std::shared_ptr<kit::Label>& nickNameLabel() const { return m_nickNameLabel; }
    const std::shared_ptr<kit::ImageView>& userAvatarImgView() const { return m_userAvatarImgView; }
    // The avatar address last asked for ("" when the record has none).
    const std::string& avatarUrl() const { return m_avatarUrl; }

private:
    void initHeaderView();
    void refreshHeaderLayout();
    void loadAvatar(const std::string& url);

    std::shared_ptr<kit::ImageView> m_userAvatarImgView;
    std::shared_ptr<kit::Label> m_nickNameLabel;
    std::string m_avatarUrl;
    // Last, so the observations end before anything they touch is destroyed.
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
