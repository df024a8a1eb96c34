#include "Main/Duel/DuelDetailTableViewCell.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/LongPressGestureRecognizer.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Main/Discuss/DiscussCellSupport.h"
#include "Main/Duel/DuelDetailTableView.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/Common.h"
#include "Main/Support/DisplayName.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/PictureFileAct.h"
#include "Main/Support/UIUtilTool.h"

#include <cmath>
#include <numbers>

namespace mirel {

namespace {

const kit::Color kDuelRowBackground = kit::Color::hex(0xF5F5F5);
const kit::Color kDuelBubbleGreen = kit::Color::hex(0xA0E47B);
const kit::Color kDuelNameGrey = kit::Color::hex(0x646464);
const kit::Color kDuelPosterBlue = kit::Color::hex(0x00BAF3);
const kit::Color kDuelPanelText = kit::Color::hex(0x515151);
constexpr const char* kDuelPosterMark = " (楼主)";

std::shared_ptr<kit::Label> panelLabel(const std::string& text)
{
    auto label = std::make_shared<kit::Label>(kit::Rect {0, 0, 0, 12.5});
    label->setText(text);
    label->setFont(kit::Font::boldSystem(12.5));
    label->setTextColor(kDuelPanelText);
    label->setHidden(true);
    return label;
}

} // namespace

DuelDetailTableViewCell::DuelDetailTableViewCell()
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier)
{
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    initSubViews();
}

void DuelDetailTableViewCell::initSubViews()
{
    const DuelScreenClass screenClass = duelScreenClass();
    auto content = contentView();
    content->setBackgroundColor(kDuelRowBackground);
    content->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { clickContentViewTap(); }));
    initTimeAndAuthor(*content);
    initBubble(duelBubbleMargin(screenClass));
    initPicture(*content);
    initPicturePanel(*content, screenClass == DuelScreenClass::L);
    initBanMenu(*content);
}

// The time above the row, the author's avatar and name.
void DuelDetailTableViewCell::initTimeAndAuthor(kit::View& content)
{
    const double W = screenWidth();
    m_timeBgView = std::make_shared<kit::View>(kit::Rect {(W - 100) / 2, 5, 100, 25});
    m_timeBgView->setCornerRadius(3);
    m_timeBgView->setClipsToBounds(true);
    content.addSubview(m_timeBgView);
    m_postTimeLabel = std::make_shared<kit::Label>(kit::Rect {0, 3, 100, 19});
    m_postTimeLabel->setBackgroundColor(kit::Color::hex(0xD4D4D4));
    m_postTimeLabel->setCornerRadius(3);
    m_postTimeLabel->setClipsToBounds(true);
    m_postTimeLabel->setTextAlignment(kit::TextAlignment::Center);
    m_postTimeLabel->setTextColor(kit::Color::white());
    m_postTimeLabel->setFont(kit::Font::system(12));
    m_timeBgView->addSubview(m_postTimeLabel);

    m_avatarImageView = std::make_shared<kit::ImageView>(kit::Rect {15, 52, 40, 40});
    m_avatarImageView->setImage(kit::Image::named(kAvatarPlaceholder));
    m_avatarImageView->setUserInteractionEnabled(true);
    m_avatarImageView->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { showPopView(); }));
    content.addSubview(m_avatarImageView);

    m_nameLabel = std::make_shared<kit::Label>(kit::Rect {67, 52, W, 11});
    m_nameLabel->setFont(kit::Font::system(11));
    m_nameLabel->setTextColor(kDuelNameGrey);
    content.addSubview(m_nameLabel);
}

// The text bubble with its tail.
void DuelDetailTableViewCell::initBubble(double margin)
{
    const double W = screenWidth();
    // The bubble sits on the row itself, above the content view, so a tap on it is no content tap.
    m_commentBackView = std::make_shared<kit::View>(kit::Rect {67, 66, W - 67 - margin, 40});
    m_commentBackView->setBackgroundColor(kDuelBubbleGreen);
    m_commentBackView->setCornerRadius(3);
    addSubview(m_commentBackView);
    m_commentLabel = std::make_shared<kit::Label>(kit::Rect {13, 11, W - 88, 40});
    m_commentLabel->setNumberOfLines(0);
    m_commentLabel->setFont(kit::Font::system(15));
    m_commentBackView->addSubview(m_commentLabel);
    m_commentImage = std::make_shared<kit::ImageView>(kit::Rect {62, 69, 5, 10});
    m_commentImage->setImage(kit::Image::named("duihuak.png"));
    addSubview(m_commentImage);
}

void DuelDetailTableViewCell::initPicture(kit::View& content)
{
    m_postGifView = std::make_shared<kit::ImageView>(kit::Rect {67, 66, pictureBox, pictureBox});
    m_postGifView->setUserInteractionEnabled(true);
    m_postGifView->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { tapClock(); }));
    auto press = std::make_shared<kit::LongPressGestureRecognizer>([this](kit::GestureRecognizer& g) { longGestureAction(g); });
    press->setMinimumPressDuration(0.5);
    m_postGifView->addGestureRecognizer(press);
    content.addSubview(m_postGifView);
}

// "发送" and "收藏" beside the picture, hidden until the picture is tapped.
void DuelDetailTableViewCell::initPicturePanel(kit::View& content, bool large)
{
    const double W = screenWidth();
    const double panelWidth = large ? 137 : 125;
    m_buttonBgView = std::make_shared<kit::View>(kit::Rect {W - panelWidth, 66 + 22, panelWidth, 70.5});
    m_buttonBgView->setBackgroundColor(kit::Color::clear());
    content.addSubview(m_buttonBgView);
    m_sendButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 55, 55});
    m_sendButton->setImage(kit::Image::named("send.png"));
    m_sendButton->setAdjustsImageWhenHighlighted(false);
    m_sendButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { sendButtonClick(); });
    m_sendButton->setHidden(true);
    m_buttonBgView->addSubview(m_sendButton);
    m_collectButton = std::make_shared<kit::Button>(kit::Rect {large ? 67.0 : 60.0, 0, 55, 55});
    m_collectButton->setImage(kit::Image::named("collection.png"));
    m_collectButton->setAdjustsImageWhenHighlighted(false);
    m_collectButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { collectButtonClick(); });
    m_collectButton->setHidden(true);
    m_buttonBgView->addSubview(m_collectButton);
    m_sendLabel = panelLabel("发送");
    double sendWidth = kit::TextLayout::singleLineSize("发送", m_sendLabel->font()).width;
    m_sendLabel->setFrame({m_sendButton->frame().midX() - sendWidth / 2, m_sendButton->bottom() + 3, sendWidth, 12.5});
    m_buttonBgView->addSubview(m_sendLabel);
    m_collectionLabel = panelLabel("收藏");
    m_buttonBgView->addSubview(m_collectionLabel);
    refreshCollectionLabelFrame();
}

void DuelDetailTableViewCell::initBanMenu(kit::View& content)
{
    // The menu over the avatar: a dark box with "屏蔽此用户" and an arrow pointing down at it.
    const std::string banText = "屏蔽此用户";
    const double textWidth = UIUtilTool::calculationTextSizeWithFont(kit::Font::system(15), banText).width;
    const double boxWidth = textWidth + 24;
    m_popView = std::make_shared<kit::View>(kit::Rect {15, 52 - 51, boxWidth, 51});
    m_popView->setBackgroundColor(kit::Color::clear());
    m_popView->setHidden(true);
    auto box = std::make_shared<kit::View>(kit::Rect {0, 0, boxWidth, 42});
    box->setBackgroundColor(kit::Color::hex(0x393939));
    box->setCornerRadius(3);
    box->setClipsToBounds(true);
    auto banLabel = std::make_shared<kit::Label>(kit::Rect {12, 0, textWidth, 42});
    banLabel->setText(banText);
    banLabel->setTextColor(kit::Color::white());
    banLabel->setFont(kit::Font::system(15));
    banLabel->setTextAlignment(kit::TextAlignment::Center);
    box->addSubview(banLabel);
    m_popView->addSubview(box);
    auto arrow = std::make_shared<kit::ImageView>(kit::Rect {12, 41.5, 22, 9});
    arrow->setImage(kit::Image::named("tanchuangangle.png"));
    arrow->setTransform(kit::AffineTransform::rotation(std::numbers::pi));
    m_popView->addSubview(arrow);
    m_popView->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { banUserAction(); }));
    content.addSubview(m_popView);
}

void DuelDetailTableViewCell::setDuelDetailComModel(std::shared_ptr<DuelDetailComListModel> model)
{
    if (model != m_model) {
        m_model = std::move(model);
        // The collect state of the row it is given, never of its last row's.
        refreshCollected();
    }
    setNeedsLayout();
}

kit::ImagePtr DuelDetailTableViewCell::arrivedPicture() const
{
    return m_picture && m_postGifView->image() == m_picture ? m_picture : nullptr;
}

void DuelDetailTableViewCell::prepareForReuse()
{
    kit::TableViewCell::prepareForReuse();
    hidePanel();
    m_popView->setHidden(true);
}

void DuelDetailTableViewCell::hidePanel()
{
    for (kit::View* v : {static_cast<kit::View*>(m_sendButton.get()), static_cast<kit::View*>(m_sendLabel.get()),
             static_cast<kit::View*>(m_collectButton.get()), static_cast<kit::View*>(m_collectionLabel.get())})
        v->setHidden(true);
}

void DuelDetailTableViewCell::showPanel()
{
    for (kit::View* v : {static_cast<kit::View*>(m_sendButton.get()), static_cast<kit::View*>(m_sendLabel.get()),
             static_cast<kit::View*>(m_collectButton.get()), static_cast<kit::View*>(m_collectionLabel.get())})
        v->setHidden(false);
}

// MARK: Layout

void DuelDetailTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    if (!m_model)
        return;
    if (m_model->showButton)
        showPanel();
    else
        hidePanel();
    layoutTime();
    layoutAvatar();
    if (m_model->emotionString.empty())
        layoutText();
    else
        layoutPicture();
    layoutName();
}

void DuelDetailTableViewCell::layoutTime()
{
    const bool timed = m_model->publishTime != DuelDetailComListModel::kNoTime;
    m_timeBgView->setHidden(!timed);
    m_postTimeLabel->setHidden(!timed);
    if (!timed)
        return;
    const std::string text = UIUtilTool::convertTimeStampToLatestTimeFormat(m_model->publishTime);
    m_postTimeLabel->setText(text);
    const double width = kit::TextLayout::singleLineSize(text, m_postTimeLabel->font()).width + 8;
    const double W = screenWidth();
    m_timeBgView->setFrame({(W - width) / 2, 5, width, 25});
    m_postTimeLabel->setFrame({0, (25 - 19) / 2.0, width, 19});
}

void DuelDetailTableViewCell::layoutAvatar()
{
    m_avatarImageView->setHidden(false);
    m_nameLabel->setHidden(false);
    showAvatar(*m_avatarImageView, m_avatarAddress, m_model->avatar, PictureHosts::Any,
        kit::bindWeak(this, &DuelDetailTableViewCell::avatarArrived, std::weak_ptr<DuelDetailComListModel>(m_model)));
}

void DuelDetailTableViewCell::avatarArrived(const std::weak_ptr<DuelDetailComListModel>& forModel, const kit::ImageDownloadResult& result)
{
    auto model = forModel.lock();
    if (!model || result.cancelled || m_avatarAddress != result.url)
        return;
    model->avatarMemoryCache = result.url;
    if (!result.image) {
        m_avatarAddress.clear(); // a later pass tries again
        return;
    }
    // An animated avatar shows its first frame only.
    if (result.image->frames().size() > 1)
        m_avatarImageView->setImage(kit::Image::make(result.image->bitmap(), result.image->scale()));
}

void DuelDetailTableViewCell::layoutText()
{
    // A row reused for a text lets its last picture go, a playing GIF's playback with it.
    if (!m_pictureAddress.empty() || m_picture) {
        m_postGifView->cancelImageLoad();
        m_pictureAddress.clear();
        m_picture.reset();
    }
    m_postGifView->setHidden(true);
    m_commentBackView->setHidden(false);
    m_commentLabel->setHidden(false);
    m_commentImage->setHidden(false);
    const double W = screenWidth();
    const DuelScreenClass screenClass = duelScreenClass();
    const double room = W - 67 - duelBubbleMargin(screenClass);
    const std::string& text = m_model->content;
    m_commentLabel->setText(text);
    m_commentLabel->setBackgroundColor(kit::Color::clear());
    const double t = UIUtilTool::calculationTextSizeWithFont(m_commentLabel->font(), text).width;
    double bubbleWidth = room, labelWidth = room - 28;
    if (t < room) {
        bubbleWidth = t + 28;
        labelWidth = t;
    }
    const double labelHeight = UIUtilTool::calculationTextHeightWithFont(m_commentLabel->font(), text, labelWidth);
    m_commentLabel->setFrame({13, 11, labelWidth, labelHeight});
    m_commentBackView->setFrame({67, 66, bubbleWidth, labelHeight + 22});
    m_commentImage->setFrame({67 - 5, 66 + 3, 5, 10});
}

void DuelDetailTableViewCell::layoutPicture()
{
    m_commentBackView->setHidden(true);
    m_commentLabel->setHidden(true);
    m_commentImage->setHidden(true);
    m_postGifView->setHidden(false);
    const std::string address = pictureAddress(m_model->emotionString);
    if (address.empty()) {
        // A picture the row may not load shows as one that failed.
        m_postGifView->cancelImageLoad();
        m_pictureAddress.clear();
        m_picture.reset();
        m_postGifView->setFrame({67, 66, pictureBox, pictureBox});
        m_postGifView->setImage(kit::Image::named("loading2_detail.png"));
        return;
    }
    if (address == m_pictureAddress)
        return;
    m_pictureAddress = address;
    m_picture.reset();
    m_postGifView->setFrame({67, 66, pictureBox, pictureBox});
    std::weak_ptr<DuelDetailTableViewCell> weak = kit::weakFrom(this);
    std::weak_ptr<DuelDetailComListModel> forModel = m_model;
    m_postGifView->setImageWithUrl(address, kit::Image::named("loading_detail.png"),
        [weak, forModel, address](const kit::ImageDownloadResult& result) {
            auto self = weak.lock();
            auto model = forModel.lock();
            if (!self || !model || result.cancelled || self->m_pictureAddress != address || self->m_model != model)
                return;
            model->emotionStringMemoryCache = address;
            if (!result.image) {
                self->m_postGifView->setImage(kit::Image::named("loading2_detail.png"));
                self->m_pictureAddress.clear(); // a later pass tries again
                return;
            }
            self->m_picture = result.image;
            // A picture read smaller for the floor does not stand in for the whole one the
            // viewer shows.
            if (!result.reduced)
                model->img = result.image;
            kit::Size fitted = fittedPictureSize(result.image->size());
            self->m_postGifView->setFrame({67, 66, fitted.width, fitted.height});
            // The file's bytes (`result.bytes`) are not kept: an act reads them again, and its
            // key (a decode and an encode of the whole file) is made only when an act needs it.
        });
}

void DuelDetailTableViewCell::layoutName()
{
    const std::string name = displayName(m_model->name);
    if (m_model->ownerId != m_model->originalPosterId) {
        m_nameLabel->setText(name);
        return;
    }
    // Direction controls are gone from the name, so the mark always reads after it.
    kit::AttributedString text(name, {.font = m_nameLabel->font(), .foregroundColor = kDuelNameGrey});
    text.append(kDuelPosterMark, {.font = m_nameLabel->font(), .foregroundColor = kDuelPosterBlue});
    m_nameLabel->setAttributedText(text);
}

void DuelDetailTableViewCell::refreshCollectionLabelFrame()
{
    const double width = kit::TextLayout::singleLineSize(m_collectionLabel->text(), m_collectionLabel->font()).width;
    const kit::Rect button = m_collectButton->frame();
    m_collectionLabel->setFrame({button.midX() - width / 2, m_sendLabel->frame().y(), width, 12.5});
}

void DuelDetailTableViewCell::refreshCollected()
{
    const std::string address = m_model && !m_model->emotionString.empty() ? pictureAddress(m_model->emotionString) : std::string();
    const std::string key = address.empty() ? std::string() : m_model->pictureKey;
    setCollected((!address.empty() || !key.empty()) && SQLiteManager::shareSQLiteManager().isFavouritePicture(key, address));
}

void DuelDetailTableViewCell::setCollected(bool collected)
{
    m_collected = collected;
    m_collectButton->setUserInteractionEnabled(!collected && !(m_model && m_model->collecting));
    m_collectButton->setImage(kit::Image::named(collected ? "collection1.png" : "collection.png"));
    m_collectionLabel->setText(collected ? "已收藏" : "收藏");
    refreshCollectionLabelFrame();
}

// MARK: Actions

void DuelDetailTableViewCell::clickContentViewTap()
{
    auto owner = delegate();
    if (!owner || !m_model)
        return;
    m_model->showButton = true;
    owner->clickContentViewTapWithCell(*this);
}

void DuelDetailTableViewCell::withFileAndKey(const std::weak_ptr<kit::View>& messages, PictureAct act)
{
    // Nothing to act on until the picture has arrived: never its placeholder. The file is then
    // read again for the act (from the disk store the load wrote it to), never what the row shows.
    auto shown = arrivedPicture();
    if (!m_model || !shown || m_pictureAddress.empty())
        return;
    // The key an earlier act made of the reply's file is its key: it is not made again.
    std::weak_ptr<DuelDetailTableViewCell> weak = kit::weakFrom(this);
    withFetchedPictureFileAndKey(m_pictureAddress, m_model->pictureKey, messages,
        [weak, reply = m_model, shown, act = std::move(act)](const kit::PictureFile& file, const std::string& key) {
            auto self = weak.lock();
            if (!self)
                return;
            if (reply->pictureKey.empty())
                reply->pictureKey = key;
            act(*self, file, key, reply, shown);
        });
}

void DuelDetailTableViewCell::tapClock()
{
    auto picture = arrivedPicture();
    if (!m_model || !picture)
        return; // nothing to send or collect until the picture is here
    LogRequestModel::postJsonLogWithAction(LogAction::emotion_click_bbs, m_model->emotionString);
    refreshCollected();
    if (auto owner = delegate()) {
        m_model->showButton = true;
        owner->clickTapDone(picture, *this);
    }
}

void DuelDetailTableViewCell::longGestureAction(kit::GestureRecognizer& gesture)
{
    if (gesture.state() != kit::GestureState::Began)
        return;
    if (auto owner = delegate())
        owner->longGestureActionWithCell(*this);
}

void DuelDetailTableViewCell::sendButtonClick()
{
    if (!m_model || !arrivedPicture())
        return;
    LogRequestModel::postJsonLogWithAction(LogAction::emotion_send_bbs, m_model->emotionString);
    withFileAndKey(actMessagesView(*this), [](DuelDetailTableViewCell& cell, const kit::PictureFile& file, const std::string& key, const auto& reply,
                                               const kit::ImagePtr& shown) {
        if (auto owner = cell.delegate())
            owner->sendButtonDone(file, key, *reply, shown);
    });
}

void DuelDetailTableViewCell::collectButtonClick()
{
    if (!m_model || !arrivedPicture() || m_collected || m_model->collecting)
        return;
    // Disabled until the collect ends, however it ends: a second tap saves no second copy.
    m_model->collecting = true;
    setCollected(false);
    std::weak_ptr<DuelDetailTableViewCell> weak = kit::weakFrom(this);
    std::weak_ptr<DuelDetailComListModel> forReply = m_model;
    auto underWay = whileUnderWay([weak, forReply] {
        auto reply = forReply.lock();
        if (!reply)
            return;
        reply->collecting = false;
        if (auto self = weak.lock(); self && self->m_model == reply)
            self->setCollected(self->m_collected);
    });
    withFileAndKey(actMessagesView(*this), [underWay](DuelDetailTableViewCell& cell, const kit::PictureFile& file, const std::string& key, const auto& reply,
                                               const kit::ImagePtr& shown) {
        if (auto owner = cell.delegate())
            owner->collectButtonDone(file, key, *reply, shown);
        if (cell.m_model == reply)
            cell.setCollected(true);
        LogRequestModel::postJsonLogWithAction(LogAction::emotion_star_bbs, reply->emotionString);
    });
}

void DuelDetailTableViewCell::showPopView()
{
    if (auto owner = delegate())
        owner->tapAvatarActionWithCell(*this);
    m_popView->setHidden(false);
}

void DuelDetailTableViewCell::banUserAction()
{
    if (auto owner = delegate())
        owner->tapBanUserActionWithCell(*this);
}

// MARK: Pure helpers

kit::Size DuelDetailTableViewCell::fittedPictureSize(kit::Size picture)
{
    const double w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0)
        return {pictureBox, pictureBox};
    if (w > h)
        return w < pictureBox ? picture : kit::Size {pictureBox, h * pictureBox / w};
    if (h > w)
        return h < pictureBox ? picture : kit::Size {w * pictureBox / h, pictureBox};
    return w < pictureBox ? picture : kit::Size {pictureBox, pictureBox};
}

} // namespace mirel
