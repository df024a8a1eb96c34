#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Timer.h"
#include "Kit/Device/PhotoAsset.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/UI/Lists/ScrollViewDelegate.h"
#include "Kit/UI/Text/TextView.h"
#include "Main/Composer/PostingWaitWindow.h"
#include "Main/Composer/ReplyComposerHost.h"
#include "Main/Composer/SendRun.h"
#include "Main/Keyboard/KeyBoardTableView.h"
#include "Main/Mine/ModifyNameViewController.h"
#include "Main/Network/PictureUploadBatch.h"
#include "Main/Network/ServerReply.h"
#include "Main/Picker/QPImagePickerControllerDelegate.h"
#include "Main/Store/LocalSaveModelPicModel.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class ActivityIndicator;
class Button;
class ImageView;
class Label;
class PageControl;
class ScrollView;
} // namespace kit

namespace mirel {

class FaceSegment;

// The reply composer at the bottom of a thread screen: the input bar (a text box that grows to
// three lines and rides on the system keyboard, a picture button with a count badge, or one
// picture field for a reply of pictures only), the picture panel under it with the recently
// used, favourite and made pictures in pages of eight and the album picker behind the add tile,
// and one send pipeline: the nickname question before a first reply, following the theme, the
// uploads in the order chosen, the reply request, the wait window and the own reply handed to
// the screen.
//
// A send runs exactly once from the tap to one outcome, and every outcome ends it: further taps
// do nothing meanwhile; each send counts only its own uploads and a superseded send's late
// answers change nothing; pictures that cannot be read stop the send before the wait window
// shows. A send has no deadline of its own: every request ends in one answer, and the HTTP
// client fails an exchange once nothing has moved either way for its idle limit, so a slow
// upload that keeps moving finishes and a stalled one ends the send with the offline message.
//
// The screen owns the composer and builds it from its viewDidLoad with install(); the composer
// holds the screen weakly (ReplyComposerHost). Its picture lists follow the local store by
// themselves: whoever records a picture posts the store's change notification, and the composer
// reloads its recent and favourite pages (its made page follows the made list's own).
class ReplyComposer : public std::enable_shared_from_this<ReplyComposer>,
                      public KeyBoardFaceViewDelegate,
                      public kit::TextViewDelegate,
                      public kit::ScrollViewDelegate,
                      public ModeifyNameViewControllerDelegate,
                      public QPImagePickerControllerDelegate {
public:
    static constexpr std::size_t maximumPictures = 8;
    static constexpr double restingBarHeight = 53;
    static constexpr double panelSlideDuration = 0.25;
    static constexpr int maximumGrowthLines = 3;
    static constexpr std::int64_t barPagingTag = 70;
    static constexpr std::int64_t panelScrollTag = 71;
    static constexpr std::int64_t keyboardTableTag = 72;
    static constexpr std::int64_t pageDotsTag = 75;
    static constexpr const char* tooManyPicturesText = "最多只能选择8张图片";
    static constexpr const char* alreadyFollowingText = "不可重复关注";
    static constexpr const char* notFollowingText = "not_follow_this_theme";
    static constexpr const char* nicknameQuestion = "是否修改昵称";
    // The add tile tapped while the last pick is still being stored.
    static constexpr const char* preparingPickText = "图片还在准备中，请稍候";

    struct Configuration {
        ReplyComposerForm form = ReplyComposerForm::TextAndPictures;
        ReplyContentRule contentRule = ReplyContentRule::PicturesWhenChosen;
        ReplyComposerTexts texts = ReplyComposerTexts::forDiscussion();
        // The duel thread reports a picture reply's start and success as usage events.
        bool sendsUsageEvents = false;
    };

    // The three ways a thread screen hosts a composer.
    static Configuration threadConfiguration();           // a duel thread (the two-page bar)
    static Configuration discussionConfiguration();       // a discussion (bbsType 3)
    static Configuration pictureRequestConfiguration();   // a picture request (bbsType 2)

    // Builds the bar (under the host's cover, if any) and the panel in the host's view and starts
    // observing the keyboard and the local lists; the keyboard's lists fill on the next turn of
    // the main loop.
    static std::shared_ptr<ReplyComposer> install(const std::shared_ptr<ReplyComposerHost>& host, Configuration configuration);

    ReplyComposer(std::weak_ptr<ReplyComposerHost> host, Configuration configuration);
    ~ReplyComposer() override;
    ReplyComposer(const ReplyComposer&) = delete;
    ReplyComposer& operator=(const ReplyComposer&) = delete;

    // MARK: Sending

    // The send button. Nothing happens while a send is under way.
    void sendButtonAction();
    // Posts the composed reply without asking or following again: the screen calls it once it has
    // followed the theme itself (the duel thread's privilege window, "关注并回复").
    void sendAfterFollow();
    bool isSending() const { return m_run.isRunning(); }
    // The screen's first page has brought the thread's theme: a send waiting for it goes on.
    void themeArrived();
    // The screen's first page failed while the theme was still to come: a send waiting for it
    // ends with that failure's message, and its text and pictures stay in the composer. True
    // when a send ended so (its message then stands for the page's own).
    bool themeFailed(const ReplyResult& result);
    // A send is waiting, behind the wait window, for the thread's theme.
    bool isWaitingForTheme() const { return m_themeWait.send != nullptr; }
    void modifiyUserInfoWithNickName(const std::string& name) override {}

    // MARK: Bar and panel

    void popFaceInterFace();      // the picture field or button: opens the panel at rest, else closes it
    void clickPicButtonAction();  // the picture button: gives up the system keyboard first
    // The two-page bar: the peek at either edge turns the bar to its page (animated).
    void clickActionToFaceKeyboard(); // to the picture page
    void clickActionToWordKeyboard(); // to the text page
    // Where the two-page bar shows its text page.
    static double textPageOffset();
    void hideSeekKeyBoard();      // closes the panel, whatever its state
    // A tap on the screen's list, a row or a head, or a drag of the list: the text box gives up
    // the system keyboard first, then the panel closes, only while it is open.
    void closeKeyboards();
    void recoverTheInputBox();    // the bar back at rest at the bottom
    void calculateTheTextHeightWithTextView(kit::TextView& textView);
    void textViewDidChange(kit::TextView& textView) override;
    void textViewDidBeginEditing(kit::TextView& textView) override;
    bool isPanelOpen() const;
    bool showFaceView() const { return m_showFaceView; }
    double keyboardHeight() const { return m_keyboardHeight; }

    // MARK: Pictures

    void keyBoardFaceViewClick(const std::string& imgUrl, KeyBoardCollectionViewCell& cell) override;
    void scroviewDidEndDecelerat(std::int64_t pageIndex, KeyBoardTableView& table) override;
    void addLocalPhotoDone() override;
    void segmentAction();
    void faceScrollViewCurrentPageIndex(std::int64_t pageIndex, kit::View& scrollView);
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    // Rebuild one list from the local store, keeping the choice and marking its pictures.
    void updateKeyBoardNearBy();
    void updateKeyBoardFavoriteDataList();
    void updateKeyBoardMadeDataList();
    // Drops the choice: every check mark, the badge and the label go with it.
    void reloadSelectViewHideDataList();

    // The choice: image-cache keys of the chosen pictures, in the order chosen, no key twice.
    const std::vector<std::string>& postImageArrays() const { return m_postImageArrays; }
    // Album pictures this screen put into the recent list (for a screen that takes them out again
    // when it is left without a reply); isDelete is true from a pick until a reply of pictures is
    // accepted, which also empties the list: a later pick starts a list of its own.
    const std::vector<LocalSaveModelPicModel>& deleteImageArray() const { return m_deleteImageArray; }
    bool isDelete() const { return m_isDelete; }
    // From "完成" in the album until the pick is stored and chosen: the bar's spinner turns, the
    // add tile says to wait, and a tap on "发送" meanwhile sends once the pick is in, with it, or,
    // when a picture of the pick could not be read, sends nothing and says so.
    bool isPreparingPick() const { return m_preparingPick; }
    // The screen is being left and takes its album picks out of the recent list (deleteImageArray):
    // a pick still being stored takes out the recent rows it made as soon as it lands, whether
    // or not the composer still lives, and nothing waits to be sent with it.
    void leaveTakingPicksOut();
    const std::shared_ptr<kit::ActivityIndicator>& pickSpinner() const { return m_pickSpinner; }

    // MARK: Views

    const Configuration& configuration() const { return m_configuration; }
    const std::shared_ptr<kit::View>& seekKeyBoard() const { return m_seekKeyBoard; }
    const std::shared_ptr<kit::ImageView>& leftImgView() const { return m_leftImgView; }
    const std::shared_ptr<kit::Label>& sendFaceLabel() const { return m_sendFaceLabel; }
    const std::shared_ptr<kit::ImageView>& arrowImgView() const { return m_arrowImgView; }
    const std::shared_ptr<kit::Button>& sendButton() const { return m_sendButton; }
    const std::shared_ptr<kit::View>& wordkeyBoardView() const { return m_wordkeyBoardView; }
    const std::shared_ptr<kit::Button>& picButton() const { return m_picButton; }
    const std::shared_ptr<kit::ImageView>& circleImgView() const { return m_circleImgView; }
    const std::shared_ptr<kit::Label>& numLabel() const { return m_numLabel; }
    const std::shared_ptr<kit::ImageView>& rightImgView() const { return m_rightImgView; }
    const std::shared_ptr<kit::TextView>& commentTextView() const { return m_commentTextView; }
    const std::shared_ptr<kit::Label>& textHintLabel() const { return m_textHintLabel; }
    const std::shared_ptr<kit::ImageView>& lineBottom() const { return m_lineBottom; }
    // The two-page bar's views (none in the other forms).
    const std::shared_ptr<kit::ScrollView>& bottomInputBgScrollView() const { return m_bottomInputBgScrollView; }
    const std::shared_ptr<kit::Button>& leftButton() const { return m_leftButton; }
    const std::shared_ptr<kit::Button>& rightButton() const { return m_rightButton; }
    const std::shared_ptr<kit::ImageView>& keyboardImg() const { return m_keyboardImg; }
    const std::shared_ptr<kit::View>& bottomFaceContentView() const { return m_bottomFaceContentView; }
    const std::shared_ptr<FaceSegment>& faceSegment() const { return m_faceSegment; }
    const std::shared_ptr<kit::ScrollView>& bottomFaceScrollView() const { return m_bottomFaceScrollView; }
    const std::shared_ptr<kit::PageControl>& pgCtrlKeyBoard() const { return m_pgCtrlKeyBoard; }
    const std::shared_ptr<KeyBoardTableView>& keyBoardFaceView() const { return m_keyBoardFaceView; }
    PostingWaitWindow& waitWindow() { return m_run.waitWindow(); }
    // The panel's height: two rows of tiles, the dots and the segment.
    static double panelHeight();

private:
    // One send, from the tap to its outcome. Its completions hold it; a send that is no longer
    // the composer's current one changes nothing.
    struct Send {
        SendRun::Token generation = 0;
        bool withPictures = false;
        std::string content;
        std::vector<std::string> keys;
        std::vector<std::string> addresses;                 // one per picture, in the order chosen
        bool followedNew = false;
        bool followAsked = false;                           // the theme was followed before the post
    };
    using SendPtr = std::shared_ptr<Send>;
    // An album pick as stored on the worker: the keys of the pictures read, in the order picked,
    // whether each one's recent row is new, and how many could not be read.
    struct StoredPick {
        std::vector<std::string> keys;
        std::vector<bool> created;
        int failures = 0;
    };

    // Building (ReplyComposer.cpp).
    void initSeekKeyBoardView();
    void initSeekPictureKeyboardSubviews();
    void initDiscussKeyboardSubviews();
    void initBottomFaceScrollView();
    void initPagedBar();
    // The two-page bar's places: at rest (after the panel closed or the keyboard went), with the
    // panel open, and typing on the system keyboard.
    enum class PagedPlace { Rest, PanelOpen, Typing };
    void layoutPagedBar(PagedPlace place);
    bool isPaged() const { return m_configuration.form == ReplyComposerForm::PagedPicturesAndText; }
    double textBoxWidth() const;
    void observe();
    void placeBar();
    void localListsChanged();
    void keyboardShow(const kit::Notification& notification);
    void keyboardHide(const kit::Notification& notification);
    void showEmojiKeyBoardAnimation();
    void hiddenEmojiKeyBoardAnimation();
    void moveReplyListBottom(double bottom);
    void updateSendFaceLabel();
    void layoutSendFaceLabel();
    void setBarHeight(double height);
    double restTop() const;
    kit::View* hostView() const;

    // Pictures (ReplyComposerChoice.cpp).
    void getKeyBoardData();
    void refreshList(int section);
    void markChoice();
    void updateBadge();
    void pickerDidFinish(const std::vector<kit::PhotoAssetPtr>& assets);
    void pickerDidFail(bool cancelled);
    void storePickedPictures();
    static StoredPick composerStorePick(const std::vector<kit::PhotoAssetPtr>& assets);
    void pickStored(std::uint64_t pick, StoredPick stored);
    static void takeOutCreatedRows(const StoredPick& stored);
    void showPreparingPick(bool preparing);
    kit::Point pickSpinnerCentre() const;
    void showPageCount(int section);

    // Sending (ReplyComposerSend.cpp).
    SendPtr composeSend();
    void askNickname(SendPtr send);
    void openNicknameEditor();
    void followThenPost(SendPtr send);
    void followThemeBlock(SendPtr send, bool ok, const kit::Json& reply);
    void sendPostRequest(SendPtr send);
    // The follow and the reply name the thread's theme: while the screen has yet to learn it,
    // the step is kept for themeArrived() and true is answered.
    using ThemeStep = void (ReplyComposer::*)(SendPtr);
    bool waitsForTheme(const SendPtr& send, ThemeStep step);
    void readPicturesThenUpload(SendPtr send);
    void startUploads(SendPtr send);
    // The bytes a chosen picture is uploaded as, a still at most `maxBytes` (run on a worker).
    static std::expected<std::string, std::string> uploadBytesForKey(const std::string& key, std::size_t maxBytes);
    void uploadsEnded(SendPtr send, PictureUploadBatch::Outcome outcome);
    void postComment(SendPtr send, const std::string& urls);
    void commentBlock(SendPtr send, bool ok, const ReplyResult& result);
    void finishAccepted(SendPtr send);
    void endSend(const std::string& message);
    bool isCurrent(const SendPtr& send) const;

    std::weak_ptr<ReplyComposerHost> m_host;
    Configuration m_configuration;

    // The composer's state.
    std::vector<std::string> m_postImageArrays;
    std::vector<kit::PhotoAssetPtr> m_currentSelectPictures;
    std::vector<kit::PhotoAssetPtr> m_selectedPhotos;
    std::vector<LocalSaveModelPicModel> m_deleteImageArray;
    bool m_isDelete = false;
    bool m_showFaceView = false;
    bool m_picturesTouchedLast = false;
    double m_keyboardHeight = 0;
    double m_barHeight = restingBarHeight;

    std::uint64_t m_pickGeneration = 0;
    bool m_preparingPick = false;
    bool m_sendWhenPrepared = false;
    // Shared with the picks being stored, which outlive the composer when the screen is left.
    struct Leaving {
        bool takesPicksOut = false; // main thread only
    };
    std::shared_ptr<Leaving> m_leaving = std::make_shared<Leaving>();

    SendRun m_run;
    // The send waiting for the thread's theme, and the step it takes once the theme is in.
    struct ThemeWait {
        SendPtr send;
        ThemeStep step = nullptr;
    };
    ThemeWait m_themeWait;

    // Views.
    std::shared_ptr<kit::View> m_seekKeyBoard;
    std::shared_ptr<kit::ImageView> m_leftImgView;
    std::shared_ptr<kit::Label> m_sendFaceLabel;
    std::shared_ptr<kit::ImageView> m_arrowImgView;
    std::shared_ptr<kit::Button> m_sendButton;
    std::shared_ptr<kit::View> m_wordkeyBoardView;
    std::shared_ptr<kit::Button> m_picButton;
    std::shared_ptr<kit::ImageView> m_circleImgView;
    std::shared_ptr<kit::Label> m_numLabel;
    std::shared_ptr<kit::ImageView> m_rightImgView;
    std::shared_ptr<kit::TextView> m_commentTextView;
    std::shared_ptr<kit::Label> m_textHintLabel;
    std::shared_ptr<kit::ImageView> m_lineBottom;
    std::shared_ptr<kit::ScrollView> m_bottomInputBgScrollView;
    std::shared_ptr<kit::ImageView> m_pictureIcon;
    std::shared_ptr<kit::Button> m_leftButton;
    std::shared_ptr<kit::Button> m_rightButton;
    std::shared_ptr<kit::ImageView> m_keyboardImg;
    std::shared_ptr<kit::View> m_bottomFaceContentView;
    std::shared_ptr<FaceSegment> m_faceSegment;
    std::shared_ptr<kit::ScrollView> m_bottomFaceScrollView;
    std::shared_ptr<kit::PageControl> m_pgCtrlKeyBoard;
    std::shared_ptr<KeyBoardTableView> m_keyBoardFaceView;
    std::shared_ptr<kit::ActivityIndicator> m_pickSpinner;

    // Kept for the composer's whole life: the made list keeps following new pictures whatever
    // the nickname editor does.
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
