#include "Main/Make/MadeViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/LoginModel.h"
#include "Main/ToolClass/Common.h"
#include "Main/ToolClass/UIUtilTool.h"

namespace mirel {

namespace {
constexpr double kHeaderHeight = 77;
constexpr double kAvatarSide = 50;
} // namespace

MadeViewController::~MadeViewController()
{
}

void MadeViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("我的");
    view()->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    initHeaderView();
    updateUserInfo();

    m_subscriptions.push_back(kit::NotificationCenter::defaultCenter().subscribe(Notifications::updateUserInfo, [this](const kit::Notification&) { updateUserInfo(); }));
}

void MadeViewController::initHeaderView()
{
    const double W = screenWidth();
    auto header = std::make_shared<kit::View>(kit::Rect {0, 0, W, kHeaderHeight});
    header->setBackgroundColor(kit::Color::white());
    view()->addSubview(header);

    m_userAvatarImgView = std::make_shared<kit::ImageView>(kit::Rect {15, 13.5, kAvatarSide, kAvatarSide});
    m_userAvatarImgView->setBackgroundColor(kit::Color::lightGray());
    m_userAvatarImgView->setCornerRadius(kAvatarSide / 2);
    m_userAvatarImgView->setClipsToBounds(true);
    m_userAvatarImgView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_userAvatarImgView->setImage(kit::Image::named("avatar_holder.png"));
    header->addSubview(m_userAvatarImgView);

    m_nickNameLabel = std::make_shared<kit::Label>(kit::Rect {m_userAvatarImgView->right() + 13, 0, 45, kHeaderHeight});
    m_nickNameLabel->setTextColor(kit::Color::rgb255(50, 50, 50));
    m_nickNameLabel->setFont(kit::Font::system(15));
    m_nickNameLabel->setTextAlignment(kit::TextAlignment::Left);
    m_nickNameLabel->setText(placeholderNickName);
    header->addSubview(m_nickNameLabel);

    auto hairline = std::make_shared<kit::View>(kit::Rect {0, kHeaderHeight - 0.5, W, 0.5});
    hairline->setBackgroundColor(kit::Color::rgb255(207, 207, 207));
    header->addSubview(hairline);
    refreshHeaderLayout();
}

void MadeViewController::refreshHeaderLayout()
{
    // The label is as wide as its name, within the header.
    double width = UIUtilTool::calculationTextSizeWithFont(m_nickNameLabel->font(), m_nickNameLabel->text()).width;
    double room = screenWidth() - m_nickNameLabel->left() - 15;
    m_nickNameLabel->setWidth(std::min(width, room));
}

void MadeViewController::updateUserInfo()
{
    if (!m_nickNameLabel)
        return;
    auto record = LoginModel::shareLoginModel().userInfoModel;
    if (!record)
        return;
    if (!record->name.empty())
        m_nickNameLabel->setText(record->name);
    refreshHeaderLayout();

    std::string avatar = record->avatar;
    // Only a path on the picture host, or an address on it: a record naming another host or
    // scheme anywhere in its text is still read as a path on the picture host.
    if (!avatar.empty() && !avatar.starts_with(picBaseURL()))
        avatar = picBaseURL() + avatar;
    if (avatar != m_avatarUrl)
        loadAvatar(avatar);
}

void MadeViewController::loadAvatar(const std::string& url)
{
    m_avatarUrl = url;
    auto placeholder = kit::Image::named("avatar_holder.png");
    if (url.empty()) {
        m_userAvatarImgView->cancelImageLoad();
        m_userAvatarImgView->setImage(placeholder);
        return;
    }
    // Through the kit's downloader and cache: a newer record's load replaces this one, and a
    // failed load leaves the placeholder.
    m_userAvatarImgView->setImageWithUrl(url, placeholder);
}

} // namespace mirel
