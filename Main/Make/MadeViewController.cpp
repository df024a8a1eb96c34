#include "Main/Make/MadeViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/LoginModel.h"
#include "Main/ToolClass/Common.h"
#include "Main/ToolClass/UIUtilTool.h"

namespace mirel {

namespace {
constexpr double kHeaderHeight = 77;
constexpr double kAvatarSide = 50;
// An avatar is shown 50 points wide; nothing larger than this is worth decoding for it.
constexpr int kAvatarMaxPixels = 400;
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
    if (!avatar.empty() && avatar.find(picBaseURL()) == std::string::npos)
        avatar = picBaseURL() + avatar;
    if (avatar != m_avatarUrl)
        loadAvatar(avatar);
}

void MadeViewController::loadAvatar(const std::string& url)
{
    m_avatarUrl = url;
    m_userAvatarImgView->setImage(kit::Image::named("avatar_holder.png"));
    if (url.empty())
        return;
    kit::HttpRequest request;
    request.url = url;
    std::weak_ptr<MadeViewController> weak = kit::weakFrom(this);
    const double scale = kit::Screen::main().scale();
    kit::HttpClient::shared().start(std::move(request), [weak, url, scale](const kit::HttpResponse& response) {
        if (!response.succeeded() || response.status < 200 || response.status > 299)
            return;
        // Decoded off the main thread; a damaged picture leaves the placeholder.
        kit::dispatchGlobalAsync(kit::QueuePriority::Default, [weak, url, scale, body = response.body] {
            kit::DecodeOptions options;
            options.maxPixelSize = kAvatarMaxPixels;
            options.scale = scale;
            auto decoded = kit::ImageDecoder::decode(body, options);
            if (!decoded)
                return;
            kit::ImagePtr image = *decoded;
            kit::dispatchMainAsync([weak, url, image] {
                auto self = weak.lock();
                // A newer record may have asked for another avatar meanwhile.
                if (!self || self->m_avatarUrl != url)
                    return;
                self->m_userAvatarImgView->setImage(image);
            });
        });
    });
}

} // namespace mirel
