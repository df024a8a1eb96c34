#pragma once

#include "Kit/Graphics/Geometry.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Net/PictureFile.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Model/DuelDetailComListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kit {
class Button;
class GestureRecognizer;
class ImageView;
class Label;
struct ImageDownloadResult;
} // namespace kit

namespace mirel {

class DuelDetailTableViewCell;

// What a reply row tells its list. The row passes itself last.
class DuelDetailTableViewCellDelegate {
public:
    virtual ~DuelDetailTableViewCellDelegate() = default;
    // Send and collect hand on the picture's file (its bytes as they came with its address, never
    // the smaller picture the row shows), its key made from that file, the reply they were asked
    // on and what the row showed of it (for a thumbnail); the row may show another reply by then.
    virtual void sendButtonDone(const kit::PictureFile& file, const std::string& key, const DuelDetailComListModel& reply, const kit::ImagePtr& shown) = 0;
    virtual void collectButtonDone(const kit::PictureFile& file, const std::string& key, const DuelDetailComListModel& reply, const kit::ImagePtr& shown) = 0;
    virtual void clickTapDone(const kit::ImagePtr& image, DuelDetailTableViewCell& cell) = 0;
    virtual void longGestureActionWithCell(DuelDetailTableViewCell& cell) = 0;
    virtual void tapBanUserActionWithCell(DuelDetailTableViewCell& cell) = 0;
    virtual void tapAvatarActionWithCell(DuelDetailTableViewCell& cell) = 0;
    virtual void clickContentViewTapWithCell(DuelDetailTableViewCell& cell) = 0;
};

// One display row of a duel thread: the time pill, the author's avatar and name (marked when the
// author started the thread), and either the reply's text in a green bubble or one of its
// pictures. A tap on the picture shows send and collect beside it; a long press opens the viewer;
// a tap on the avatar offers "屏蔽此用户". Setting the model only stores it: the row fills itself
// in its layout pass. The picture shows fitted to its box (a GIF over the row's budget plays from
// its file a frame at a time) and the row keeps no more than that: not the file's bytes, which for
// a camera photo are megabytes beside a picture of a few hundred kilobytes. Send and collect, once
// the picture has arrived, take the picture's FILE, read again when the act is taken
// (ImageDownloader::fetchFile: the image cache's disk store, where the load left it, else the
// network) under the loading sign, and its key, made from the file when an act first needs it and
// kept on the reply; "图片加载失败" when the file cannot be had. Whether the picture is a favourite
// is read by its address (and its key once known) when the row is given and when it is tapped,
// with no key worked out; a collect under way keeps the collect button closed until it ends.
class DuelDetailTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "duelDetailTableViewCellId";
    static constexpr double pictureBox = 120.5;

    DuelDetailTableViewCell();
    const char* className() const override { return "DuelDetailTableViewCell"; }

    const std::shared_ptr<DuelDetailComListModel>& duelDetailComModel() const { return m_model; }
    void setDuelDetailComModel(std::shared_ptr<DuelDetailComListModel> model);
    void setDuelDetailTableViewCellDelegate(std::weak_ptr<DuelDetailTableViewCellDelegate> delegate) { m_delegate = std::move(delegate); }
    std::int64_t topicId = 0;
    std::size_t rowIndex = 0;

    // The picture shown once it has arrived; none while the placeholder or the failure picture
    // shows. All the row keeps of its picture.
    kit::ImagePtr arrivedPicture() const;
    bool isCollected() const { return m_collected; }
    // Reads again whether the favourites hold the row's picture: by the address it loads from, or
    // its file's key when an act made it already (kept on the reply); no key is worked out.
    void refreshCollected();

    void layoutSubviews() override;
    void prepareForReuse() override;
    void refreshCollectionLabelFrame();
    void hidePanel();
    void showPanel();

    // The row's actions, as its gestures and buttons run them.
    void clickContentViewTap();
    void tapClock();
    void longGestureAction(kit::GestureRecognizer& gesture);
    void sendButtonClick();
    void collectButtonClick();
    void showPopView();
    void banUserAction();

    // A picture of w x h shown within the 120.5-point box, its proportions kept; smaller ones at
    // their own size.
    static kit::Size fittedPictureSize(kit::Size picture);

    const std::shared_ptr<kit::ImageView>& avatarImageView() const { return m_avatarImageView; }
    const std::shared_ptr<kit::Label>& nameLabel() const { return m_nameLabel; }
    const std::shared_ptr<kit::View>& timeBgView() const { return m_timeBgView; }
    const std::shared_ptr<kit::Label>& postTimeLabel() const { return m_postTimeLabel; }
    const std::shared_ptr<kit::View>& commentBackView() const { return m_commentBackView; }
    const std::shared_ptr<kit::Label>& commentLabel() const { return m_commentLabel; }
    const std::shared_ptr<kit::ImageView>& commentImage() const { return m_commentImage; }
    const std::shared_ptr<kit::ImageView>& postGifView() const { return m_postGifView; }
    const std::shared_ptr<kit::View>& buttonBgView() const { return m_buttonBgView; }
    const std::shared_ptr<kit::Button>& sendButton() const { return m_sendButton; }
    const std::shared_ptr<kit::Label>& sendLabel() const { return m_sendLabel; }
    const std::shared_ptr<kit::Button>& collectButton() const { return m_collectButton; }
    const std::shared_ptr<kit::Label>& collectionLabel() const { return m_collectionLabel; }
    const std::shared_ptr<kit::View>& popView() const { return m_popView; }

private:
    void initSubViews();
    void initTimeAndAuthor(kit::View& content);
    void initBubble(double margin);
    void initPicture(kit::View& content);
    void initPicturePanel(kit::View& content, bool large);
    void initBanMenu(kit::View& content);
    void layoutTime();
    void layoutAvatar();
    void avatarArrived(const std::weak_ptr<DuelDetailComListModel>& forModel, const kit::ImageDownloadResult& result);
    void layoutText();
    void layoutPicture();
    void layoutName();
    void setCollected(bool collected);
    // Runs `act` with the row's file (fetched for it) and key, the reply asked on and the picture
    // shown; nothing before the picture has arrived.
    using PictureAct = std::function<void(DuelDetailTableViewCell& cell, const kit::PictureFile& file, const std::string& key,
        const std::shared_ptr<DuelDetailComListModel>& reply, const kit::ImagePtr& shown)>;
    void withFileAndKey(const std::weak_ptr<kit::View>& messages, PictureAct act);
    std::shared_ptr<DuelDetailTableViewCellDelegate> delegate() const { return m_delegate.lock(); }

    std::shared_ptr<DuelDetailComListModel> m_model;
    std::weak_ptr<DuelDetailTableViewCellDelegate> m_delegate;
    std::string m_avatarAddress;   // the address the avatar view is loading or showing
    std::string m_pictureAddress;  // the same for the picture
    kit::ImagePtr m_picture;       // the arrived picture of m_pictureAddress, as shown
    bool m_collected = false;

    std::shared_ptr<kit::ImageView> m_avatarImageView;
    std::shared_ptr<kit::Label> m_nameLabel;
    std::shared_ptr<kit::View> m_timeBgView;
    std::shared_ptr<kit::Label> m_postTimeLabel;
    std::shared_ptr<kit::View> m_commentBackView;
    std::shared_ptr<kit::Label> m_commentLabel;
    std::shared_ptr<kit::ImageView> m_commentImage;
    std::shared_ptr<kit::ImageView> m_postGifView;
    std::shared_ptr<kit::View> m_buttonBgView;
    std::shared_ptr<kit::Button> m_sendButton;
    std::shared_ptr<kit::Label> m_sendLabel;
    std::shared_ptr<kit::Button> m_collectButton;
    std::shared_ptr<kit::Label> m_collectionLabel;
    std::shared_ptr<kit::View> m_popView;
};

} // namespace mirel
