#include "Main/Make/SaveAndShareViewController.h"

#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/AnimationPlayback.h"
#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Share/QQConnect.h"
#include "Main/Share/ShareKit.h"
#include "Main/Share/ShareKitObject.h"
#include "Main/Share/StandardShare.h"
#include "Main/Share/WeChatConnect.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

#include <cmath>
#include <cstdio>

namespace mirel {

namespace {

std::shared_ptr<kit::Button> shareButton(std::int64_t tag, const char* normal, const char* disabled, double side)
{
    auto button = std::make_shared<kit::Button>(kit::Rect {0, 0, side, side});
    button->setBackgroundImage(kit::Image::named(normal), kit::ControlStateNormal);
    button->setBackgroundImage(kit::Image::named(disabled), kit::ControlStateDisabled);
    button->setTag(tag);
    return button;
}

std::shared_ptr<kit::Label> shareLabel(const char* text, const kit::Button& button, double height)
{
    auto label = std::make_shared<kit::Label>(kit::Rect {button.left(), button.bottom() + 10, button.width(), height});
    label->setText(text);
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setFont(systemFont(height));
    label->setTextColor(rgbaColor(100, 100, 100, 1));
    return label;
}

} // namespace

ShareView::ShareView(const kit::Rect& frame)
    : kit::View(frame)
{
    const double W = screenWidth(), H = screenHeight();
    setBackgroundColor(rgbaColor(234, 234, 234, 1));
    const double side = H * 54 / 667;
    weiChatButtonView = shareButton(weiChatTag, "weixin.png", "weixin1.png", side);
    friendButtonView = shareButton(friendTag, "friends.png", "friends1.png", side);
    qqButtonView = shareButton(qqTag, "qq.png", "qq1.png", side);
    qqzoneButtonView = shareButton(qqzoneTag, "kongjian.png", "kongjian1.png", side);
    weiChatButtonView->setOrigin({W * 23 / 325, H * 26 / 667});

    // Centred about the middle: two buttons on each side, 37/325 of the width apart.
    const double gap = W * 37 / 325, half = W * 18.5 / 325;
    friendButtonView->setRight(W / 2 - half);
    weiChatButtonView->setRight(friendButtonView->left() - gap);
    qqButtonView->setLeft(W / 2 + half);
    qqzoneButtonView->setLeft(qqButtonView->right() + gap);
    for (auto* b : {&friendButtonView, &qqButtonView, &qqzoneButtonView})
        (*b)->setTop(weiChatButtonView->top());

    const double labelHeight = H * 15 / 667;
    weiChatLable = shareLabel("微信", *weiChatButtonView, labelHeight);
    friendLable = shareLabel("朋友圈", *friendButtonView, labelHeight);
    qqLable = shareLabel("QQ好友", *qqButtonView, labelHeight);
    qqzoneLable = shareLabel("QQ空间", *qqzoneButtonView, labelHeight);
    for (auto* l : {&friendLable, &qqLable, &qqzoneLable})
        (*l)->setTop(weiChatLable->top());

    for (auto& b : {weiChatButtonView, friendButtonView, qqButtonView, qqzoneButtonView})
        addSubview(b);
    for (auto& l : {weiChatLable, friendLable, qqLable, qqzoneLable})
        addSubview(l);
}

kit::Size SaveAndShareViewController::pictureViewSize(float heightAndWidthRatio)
{
    const double S = screenHeight() * 163.5 / 667;
    const double ratio = std::isnan(heightAndWidthRatio) ? 0 : heightAndWidthRatio;
    if (ratio > 0)
        return {S / ratio, S};
    return {S, S * ratio};
}

kit::Size SaveAndShareViewController::pictureViewPixels()
{
    const double scale = kit::Screen::main().scale();
    return {1e9, std::ceil(screenHeight() * 163.5 / 667 * scale)};
}

void SaveAndShareViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    initViews();
    initNavView();
}

void SaveAndShareViewController::initViews()
{
    const double W = screenWidth(), H = screenHeight();
    view()->setBackgroundColor(rgbaColor(245, 245, 245, 1));

    m_sendToLabel = std::make_shared<kit::Label>(kit::Rect {0, 0, 100, 17});
    m_sendToLabel->setText("发送到");
    m_sendToLabel->setFont(systemFont(17));
    m_sendToLabel->setTextColor(rgbaColor(50, 50, 50, 1));
    view()->addSubview(m_sendToLabel);

    const kit::Size pictureSize = pictureViewSize(heightAndWidthRatio);
    m_pictureView = std::make_shared<kit::ImageView>(kit::Rect {(W - pictureSize.width) / 2, H * 40 / 667, pictureSize.width, pictureSize.height});
    m_pictureView->setImage(shareImage);
    if (!animationFile.empty()) {
        // Played at the view's own pixels, a frame at a time from the file: the still first
        // frame shows until the animation's first frame is ready, or for good if it cannot be.
        // Every frame plays, read within the limits of reading one frame at a time (a whole
        // decode's total would stop a long recording part way through).
        const double scale = kit::Screen::main().scale();
        kit::AnimationPlayback::Options options;
        options.scale = scale;
        options.limits = kit::limitsFrameByFrame(kit::DecodeLimits {});
        auto playback = kit::AnimationPlayback::open(animationFile, {pictureSize.width * scale, pictureSize.height * scale}, options);
        if (playback)
            m_pictureView->setPlayback(std::move(*playback));
        else
            std::fprintf(stderr, "mirel: the made animation cannot be played: %s\n", playback.error().c_str());
    }
    m_pictureView->setShadow(kit::Color::black(), 0.1, {0, 0}, 3);
    view()->addSubview(m_pictureView);

    m_checkMark = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 24, 24});
    m_checkMark->setImage(kit::Image::named("duigou.png"));
    view()->addSubview(m_checkMark);

    m_noteLabel = std::make_shared<kit::Label>(kit::Rect {0, 0, W - 100, 17});
    m_noteLabel->setText(savedToAlbum && savedToMadeList ? savedNote : savedToAlbum ? savedToAlbumNote : savedToMadeListNote);
    m_noteLabel->setTextColor(rgbaColor(50, 50, 50, 1));
    m_noteLabel->setFont(systemFont(H * 17 / 667));
    m_noteLabel->setWidth(UIUtilTool::calculationTextSizeWithFont(m_noteLabel->font(), m_noteLabel->text()).width);
    view()->addSubview(m_noteLabel);

    const double below = m_pictureView->bottom() + H * 27 / 667;
    m_checkMark->setLeft((W - m_checkMark->width() - m_noteLabel->width() - 10) / 2);
    m_checkMark->setTop(below - 3);
    m_noteLabel->setTop(below);
    m_noteLabel->setLeft(m_checkMark->right() + 10);

    m_sendToLabel->setTop(H * 332 / 667);

    shareView = std::make_shared<ShareView>(kit::Rect {0, m_sendToLabel->bottom() + H * 12 / 667, W, H * 129 / 667});
    for (auto& button : {shareView->weiChatButtonView, shareView->friendButtonView, shareView->qqButtonView, shareView->qqzoneButtonView}) {
        button->addTarget(this, kit::TouchUpInside, kit::bindWeak(this, &SaveAndShareViewController::tapClick));
    }
    view()->addSubview(shareView);
    m_sendToLabel->setLeft(shareView->weiChatButtonView->left());
}

void SaveAndShareViewController::initNavView()
{
    m_backButton = std::make_shared<kit::Button>(kit::Rect {0, 5, 30, 30});
    m_backButton->setBackgroundColor(kit::Color::clear());
    m_backButton->setImage(kit::Image::named("return.png"));
    m_backButton->setImageEdgeInsets({0, -25, 0, 0});
    m_backButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &SaveAndShareViewController::backAction));
    navigationItem()->setLeftBarButtonItem(kit::BarButtonItem::withCustomView(m_backButton));

    m_homeButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 30, 30});
    m_homeButton->setTitle("首页");
    m_homeButton->titleLabel()->setFont(systemFont(15));
    m_homeButton->setTitleEdgeInsets({0, 0, 0, 0});
    m_homeButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &SaveAndShareViewController::homeButtonClick));
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(m_homeButton));
}

void SaveAndShareViewController::viewWillAppear(bool animated)
{
    kit::ViewController::viewWillAppear(animated);
    // Asked each time the screen shows: an app installed or removed meanwhile counts on return.
    bool wechat = WeChatConnect::sharedWeChat().isInstalledWechatApp();
    bool qq = QQConnect::sharedInstance().isInstalledQQApp();
    shareView->weiChatButtonView->setEnabled(wechat);
    shareView->friendButtonView->setEnabled(wechat);
    shareView->qqButtonView->setEnabled(qq);
    shareView->qqzoneButtonView->setEnabled(qq);
}

void SaveAndShareViewController::tapClick(kit::Control& sender)
{
    ShareKitObject obj;
    obj.type = ShareKitObject::Picture;
    obj.img = shareImage;
    obj.title = "分享图片";
    if (sharesAnimation || (shareImage && shareImage->isAnimated())) {
        // An animation goes out as the very bytes stored under its key.
        if (auto bytes = StandardShare::cachedBytes(imageLocalName)) {
            obj.type = ShareKitObject::AnimatedPicture;
            obj.imageData = std::move(*bytes);
            obj.desc = "分享gif";
        }
    }
    std::string_view sendEvent, templateEvent;
    ShareKit& service = ShareKit::sharedInstance();
    switch (sender.tag()) {
    case ShareView::qqzoneTag:
        service.shareObject(obj, false, true);
        sendEvent = LogAction::emotion_page_send_to_qzone;
        templateEvent = LogAction::template_share_to_qzone;
        break;
    case ShareView::weiChatTag:
        service.shareToWeChat(obj);
        sendEvent = LogAction::emotion_page_send_to_wx;
        templateEvent = LogAction::template_share_to_wx;
        break;
    case ShareView::qqTag:
        service.shareObject(obj, true, false);
        sendEvent = LogAction::emotion_page_send_to_qq;
        templateEvent = LogAction::template_share_to_qq;
        break;
    case ShareView::friendTag:
        service.shareToWeChatMoment(obj);
        sendEvent = LogAction::emotion_page_send_to_moment;
        templateEvent = LogAction::template_share_to_moments;
        break;
    default: return;
    }
    LogRequestModel::postJsonLogWithAction(sendEvent, kit::format("%@", imageUrlStr));
    LogRequestModel::postJsonLogWithAction(templateEvent, kit::format("%lld", templateId));
}

void SaveAndShareViewController::backAction()
{
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void SaveAndShareViewController::homeButtonClick()
{
    if (auto* nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}

} // namespace mirel
