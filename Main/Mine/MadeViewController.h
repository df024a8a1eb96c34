#pragma once

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Graphics/Image.h"
#include "Main/Mine/MadeCollectionView.h"
#include "Main/Mine/ModifyNameViewController.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Share/QVShareV.h"
#include "Main/Waterfall/SendPanelView.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class Button;
class ImageView;
class Label;
class ScrollView;
class View;
} // namespace kit

namespace mirel {

class CSSegment;

// The mine page, root of the fourth tab ("我的"): the user's header (avatar and nickname, both
// changeable), a segment over the three local picture lists (recently used, favourites, made)
// shown by three grids side by side, and a send panel that slides up when a picture is tapped,
// with send, favourite and hide. A delete button on the bar switches all grids to delete mode.
class MadeViewController : public BaseViewController,
                           public MadeCollectionViewSelectDelegate,
                           public ModeifyNameViewControllerDelegate {
public:
    // Shown until the user record has arrived.
    static constexpr const char* placeholderNickName = "Mirel用户";
    static constexpr double sendViewHeight = SendPanelView::panelHeight;

    MadeViewController() = default;
    ~MadeViewController() override;

    void viewDidLoad() override;

    // Redraws the nickname and the avatar from LoginModel's user record.
    void updateUserInfo();
    // Reloads the recently used list / the made list / all three.
    void loadData();
    void updateMadeDataList();
    void shandBoxDataUpdateNotifitionDone();

    // The controls' actions.
    void segmentAction();
    void deletePicturesAction();
    void sendPictureAction();
    void favoriteAction();
    void sendPictureHideAction();
    void tapClick();
    void handleSwipeUp();
    void editNickNameAction();
    void tapAlterAvatar();
    void choicePictureAction();
    void noCameraAlert();

    // MadeCollectionViewSelectDelegate
    void madeCollectionViewCurrentSelectedItemAtIndexPath(MadeCollectionView& grid, const kit::IndexPath& indexPath, bool deleteMode,
        MadeCollectionViewCell& cell) override;
    void whenMadeCollectionViewIsSwipingVCDone(MadeCollectionView& grid) override;
    // ModeifyNameViewControllerDelegate
    void modifiyUserInfoWithNickName(const std::string& name) override;

    // The avatar the user picked (already edited to a square): shown at once and uploaded.
    void didPickAvatar(const kit::ImagePtr& picture);
    // The middle square of a picture, as the picker's editing step crops it.
    static kit::ImagePtr squareCrop(const kit::ImagePtr& picture);

    const std::shared_ptr<kit::Label>& nickNameLabel() const { return m_nickNameLabel; }
    const std::shared_ptr<kit::ImageView>& userAvatarImgView() const { return m_userAvatarImgView; }
    const std::shared_ptr<kit::Button>& editButton() const { return m_editButton; }
    const std::shared_ptr<kit::Button>& deleteButton() const { return m_deleteButton; }
    const std::shared_ptr<kit::Button>& sendButton() const { return m_sendView->sendButton(); }
    const std::shared_ptr<kit::Button>& favoriteButton() const { return m_sendView->favoriteButton(); }
    const std::shared_ptr<kit::Button>& hideButton() const { return m_sendView->hideButton(); }
    const std::shared_ptr<SendPanelView>& sendView() const { return m_sendView; }
    const std::shared_ptr<kit::ImageView>& scalePreviewImgView() const { return m_sendView->previewImageView(); }
    const std::shared_ptr<CSSegment>& mySegment() const { return m_mySegment; }
    const std::shared_ptr<kit::ScrollView>& myScrollView() const { return m_myScrollView; }
    const std::shared_ptr<MadeCollectionView>& grid(int kind) const { return m_grids.at(kind); }
    int currentList() const { return m_current; }
    bool isDeleteMode() const { return m_deleteMode; }
    // Whether the send panel is at (or sliding to) its shown place.
    bool isSendViewShown() const;
    double sendViewShownTop() const;
    double sendViewHiddenTop() const;
    // The avatar address last asked for ("" when the record has none).
    const std::string& avatarUrl() const { return m_avatarUrl; }
    const QVShareV::Handler& shareHandler() const { return m_shareHandler; }

private:
    void initNavSubviews();
    void initHeaderView();
    void initSegment();
    void initMyScrollViews();
    void initSendView();
    void refreshHeaderLayout();
    void loadList(int kind);
    void slideSendView(bool shown);
    void showSelection(MadeCollectionView& grid, const kit::ImagePtr& shownNow);
    void previewArrived(const std::weak_ptr<MadeCollectionView>& grid, const std::string& key, const kit::ImagePtr& picture);
    void uploadAvatar(const kit::ImagePtr& picture);
    MadeCollectionView& visibleGrid() { return *m_grids[m_current]; }

    std::shared_ptr<kit::ImageView> m_userAvatarImgView;
    std::shared_ptr<kit::Label> m_nickNameLabel;
    std::shared_ptr<kit::Button> m_editButton;
    std::shared_ptr<kit::Button> m_deleteButton;
    std::shared_ptr<CSSegment> m_mySegment;
    std::shared_ptr<kit::ScrollView> m_myScrollView;
    std::array<std::shared_ptr<MadeCollectionView>, 3> m_grids;
    std::shared_ptr<SendPanelView> m_sendView;
    std::string m_avatarUrl;
    int m_current = 0;
    bool m_deleteMode = false;
    bool m_myFavoriteFirstClickSegment = false;
    bool m_madeiteFirstClickSegment = false;
    bool m_sendViewShown = false;
    QVShareV::Handler m_shareHandler;
    // Last, so the observations end before anything they touch is destroyed.
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
