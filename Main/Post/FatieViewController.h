#pragma once

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Timer.h"
#include "Kit/Device/PhotoAsset.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Text/TextField.h"
#include "Kit/UI/Text/TextView.h"
#include "Main/Composer/PostingWaitWindow.h"
#include "Main/Composer/SendRun.h"
#include "Main/Mine/ModifyNameViewController.h"
#include "Main/Network/PictureUploadBatch.h"
#include "Main/Picker/QPImagePickerControllerDelegate.h"
#include "Main/Post/PublishCollectionView.h"
#include "Main/Post/SelectPlaceTableView.h"
#include "Main/Screens/BaseViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class Button;
class Label;
class Window;
} // namespace kit

namespace mirel {

// The screen on which a user writes a new post: a title (required), a description (optional),
// pictures from the photo album (at least one; at most 8, or 20 for a discussion) and the board
// it goes to, the square ("大杂烩", board 1) or a followed theme. Publishing may first ask once
// whether to change the nickname, then uploads every picture in the order of the grid, posts the
// topic with the stored paths in that order, runs the opener's callback and pops the screen.
//
// One post at a time, from the publish tap (or the nickname editor's return) to one outcome,
// always behind the wait window: a failure of any kind hides the window, says why and gives the
// publish button back with everything typed and chosen kept. A screen that leaves its stack
// during a post drops the post: nothing of it reaches a screen that is gone.
class FatieViewController : public BaseViewController,
                            public kit::TextFieldDelegate,
                            public kit::TextViewDelegate,
                            public PublishCollectionViewSelectDelegate,
                            public QPImagePickerControllerDelegate,
                            public ModeifyNameViewControllerDelegate,
                            public SelectPlaceTableViewDelegate {
public:
    static constexpr std::int64_t squareId = 1;
    static constexpr const char* squareTitle = "大杂烩";
    static constexpr double popupWindowLevel = 1003;
    static constexpr const char* titlePlaceholder = "标题（必填）";
    static constexpr const char* descriptionHint = "添加帖子描述";
    static constexpr const char* popupTitle = "选择发布位置";
    static constexpr const char* offlineText = "上传图片失败：没有网络！";
    static constexpr const char* serverErrorText = "抱歉，服务器出错啦！";
    static constexpr const char* unreadablePictureText = "有图片无法读取，已跳过";
    static constexpr const char* unreadableOnSendText = "图片读取失败";
    static constexpr const char* nicknameQuestion = "是否修改昵称";

    FatieViewController();
    ~FatieViewController() override;
    const char* className() const override { return "FatieViewController"; }

    // Set by the opener before the push.
    std::int64_t themeId = squareId;
    int isFromWhere = 0; // 0 the square, 1 a theme page
    bool isFollow = false;
    std::string selectTitle = squareTitle;
    int bbsType = 1;
    std::function<void()> finishBlock;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // MARK: Actions

    void publishAction();
    void tapClick();                   // the board chip
    void selectPlaceWindowTapClick();  // the popup's mask
    void tapAction();                  // the strip around the title
    // The largest number of pictures for this kind of post.
    std::size_t pictureLimit() const;
    bool isPublishEnabled() const;
    bool isPosting() const { return m_run.isRunning(); }
    bool isRebuildingGrid() const { return m_rebuildsRunning > 0; }

    // MARK: Delegates

    void publishCollectionViewCurrentSelectedItemAtIndexPath(const kit::IndexPath& indexPath) override;
    void publishCollectionViewSelectedDeleteItemAtIndexPath(const kit::IndexPath& indexPath) override;
    void bbsSelectButtonClickWithThemeId(std::int64_t themeId, SelectPlaceTableViewCell& cell) override;
    void modifiyUserInfoWithNickName(const std::string& name) override;
    void textViewDidChange(kit::TextView& textView) override;
    bool textFieldShouldReturn(kit::TextField& field) override;
    std::optional<int> numberOfItemsPerRow(QPImagePickerController& picker, int deviceType, int orientation) override;
    std::optional<int> selectionBehaviorInSingleSelectionMode(QPImagePickerController&) override { return 1; }
    std::optional<bool> shouldDisplaySelectionInformation(QPImagePickerController&, unsigned selectionMode) override { return selectionMode == 1; }
    std::optional<bool> shouldShowToolbarForManagingTheSelection(QPImagePickerController&, unsigned selectionMode) override
    {
        return selectionMode == 1;
    }

    // The picker's answers (also reached directly by tests).
    void pickerDidFinish(const std::vector<kit::PhotoAssetPtr>& assets);
    void pickerDidFail(bool cancelled);

    // MARK: State and views

    const std::vector<kit::PhotoAssetPtr>& currentSelectPictures() const { return m_currentSelectPictures; }
    const std::vector<kit::PhotoAssetPtr>& selectedPhotos() const { return m_selectedPhotos; }
    bool isComplete() const { return m_isComplete; }
    const std::shared_ptr<kit::Button>& publishButton() const { return m_publishButton; }
    const std::shared_ptr<kit::View>& selectPlaceForSendView() const { return m_selectPlaceForSendView; }
    const std::shared_ptr<kit::Label>& selectTitleLable() const { return m_selectTitleLable; }
    const std::shared_ptr<kit::Window>& selectPlaceWindow() const { return m_selectPlaceWindow; }
    const std::shared_ptr<SelectPlaceTableView>& selectPlaceTableView() const { return m_selectPlaceTableView; }
    const std::shared_ptr<kit::TextField>& titleTextField() const { return m_titleTextField; }
    const std::shared_ptr<PublishCollectionView>& publishCollectionView() const { return m_publishCollectionView; }
    const std::shared_ptr<kit::Label>& descLabel() const { return m_descLabel; }
    const std::shared_ptr<kit::View>& dashLine() const { return m_dashLine; }
    const std::shared_ptr<kit::TextView>& descTextView() const { return m_descTextView; }
    const std::shared_ptr<kit::Label>& textHintLabel() const { return m_textHintLabel; }
    PostingWaitWindow& waitWindow() { return m_run.waitWindow(); }
    // The post's picture uploads while it runs (none before its first upload).
    const std::shared_ptr<PictureUploadBatch>& uploadBatch() const { return m_run.uploads(); }

    // The counter's text for n chosen pictures under a limit.
    static std::string counterText(std::size_t chosen, std::size_t limit);
    // A tile's side, and the grid's height for a number of tiles.
    static double gridTileSide();
    static double gridHeight(std::size_t items);

private:
    struct ReadPicture {
        kit::PhotoAssetPtr asset;
        kit::ImagePtr image; // at the tile's size
    };
    // A chosen photo as its tile shows it (run on a worker); null when it cannot be read.
    static kit::ImagePtr tilePicture(const kit::PhotoAsset& asset, double scale);

    // Building.
    void initNavView();
    void initSubviews();
    void initSelectPlaceTableView();
    void getFollowThemeDataList();
    void observe();
    void layoutChip(double labelWidth, double cap);
    void hideSelectPlaceWindow();

    // The grid.
    void reloadCollectionViewUI();
    void applyReadPictures(std::uint64_t generation, std::vector<ReadPicture> pictures, int unreadable);
    void showCounter(std::size_t chosen, std::size_t remaining);
    void refreshCollectionViewFrame();
    void changeThePublishButtonStatus();
    void changeNavFinishButtonStatus();
    void changeNavOriginButtonStatus();

    // Publishing.
    void modifyUserNameAndAvatarAlert();
    void postbbsDone();
    void uploadsEnded(SendRun::Token post, PictureUploadBatch::Outcome outcome);
    void topicPosted(SendRun::Token post, bool ok, const ReplyResult& result);
    void endPosting(const std::string& message);
    bool isInFront();

    // The keyboard and the description box.
    void keyboardShowNotification(const kit::Notification& notification);
    void keyboardWillHide(const kit::Notification& notification);
    void calculateTheTextHeightWithTextView(kit::TextView& textView);

    std::vector<kit::PhotoAssetPtr> m_currentSelectPictures;
    std::vector<kit::PhotoAssetPtr> m_selectedPhotos;
    bool m_isComplete = false;
    bool m_nameModified = false;
    bool m_awaitingName = false; // the nickname editor was opened from the prompt
    std::uint64_t m_rebuildGeneration = 0;
    int m_rebuildsRunning = 0;

    SendRun m_run {SendFailureTexts {.offline = offlineText, .serverError = serverErrorText, .unreadablePicture = unreadableOnSendText}};
    std::size_t m_postedPictures = 0;

    std::shared_ptr<kit::Button> m_publishButton;
    std::shared_ptr<kit::View> m_selectPlaceForSendView;
    std::shared_ptr<kit::ImageView> m_chipIcon;
    std::shared_ptr<kit::Label> m_selectTitleLable;
    std::shared_ptr<kit::ImageView> m_chipArrow;
    std::shared_ptr<kit::TextField> m_titleTextField;
    std::shared_ptr<PublishCollectionView> m_publishCollectionView;
    std::shared_ptr<kit::Label> m_descLabel;
    std::shared_ptr<kit::View> m_dashLine;
    std::shared_ptr<kit::TextView> m_descTextView;
    std::shared_ptr<kit::Label> m_textHintLabel;
    std::shared_ptr<kit::Window> m_selectPlaceWindow;
    std::shared_ptr<SelectPlaceTableView> m_selectPlaceTableView;

    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
