#pragma once

#include "Main/Composer/ReplyComposerHost.h"
#include "Main/Duel/DuelDetailTableView.h"
#include "Main/Model/DuelDetailComListModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Network/ServerReply.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/PagedLoad.h"
#include "Main/Share/QVShareV.h"
#include "Main/Share/StandardShare.h"
#include "Main/Store/LocalSaveModelPicModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kit {
class Button;
class ImageView;
class Label;
} // namespace kit

namespace mirel {

class DuelMuteBanner;
class DuelPrivilegeWindow;
class ReplyComposer;

// The screen of one picture duel: the thread's title in the navigation bar with a drop-down panel
// that names its theme, the replies page by page in one of two orders ("turn": newest page first,
// the default, or from the first reply), the picture actions of the rows, the mute banner and the
// privilege window. The reply composer is hosted at the bottom, its bar under the mute banner.
//
// Both pulls and both orders share one PagedLoad: a first page (the first load, an order change,
// a pull that starts over, a reload after a block) makes every earlier reply stale, and a further
// page waits while anything is out, so a pull-down and a pull-up never both change the list.
class DuelDetailViewController : public BaseViewController,
                                 public DuelDetailTableViewDelegate,
                                 public PreviewViewControllerDelegate,
                                 public ReplyComposerHost {
public:
    static constexpr const char* offlineText = "获取帖子内容失败：没有网络！";
    static constexpr const char* squareThemeTitle = "Mirel广场";
    static constexpr const char* commonBoardTitle = "大杂烩";

    DuelDetailViewController();
    ~DuelDetailViewController() override;
    const char* className() const override { return "DuelDetailViewController"; }

    // Set by the opener before the view loads.
    std::int64_t postListId = 0;
    std::string duelDetailtitle;
    std::function<void()> hintBlock;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void backAction() override;

    // MARK: Pages
    void newApiGetNewDuelDetailDataWithPostListId(std::int64_t postListId, std::int64_t withThemeId, bool withTurn, std::int64_t withLastId);
    void newApiGetMoreDuelDetailDataWithPostListId(std::int64_t postListId, std::int64_t withThemeId, bool withTurn, std::int64_t withLastId);
    void loadNewDuelDetailData(bool turn);
    void loadMoreDuelDetailData(bool turn);

    // MARK: The screen's controls
    void turnClick();
    void lookDownFromUpDone();
    void titleShowButtonClick();
    void bbsTapClick();
    void tapClick();
    void updateDetailTitleLabelBackView();
    void updateJinyanLable();

    // MARK: DuelDetailTableViewDelegate (the picture actions)
    void collectButtonDone(const kit::PictureFile& file, const std::string& key, const DuelDetailComListModel& reply, const kit::ImagePtr& shown) override;
    void sendButtonDone(const kit::PictureFile& file, const std::string& key, const DuelDetailComListModel& reply, const kit::ImagePtr& shown) override;
    void clickTapDone(const kit::ImagePtr&, DuelDetailTableViewCell&) override {}
    void longGestureAction(DuelDetailTableViewCell& cell) override;
    void tapBanUserActionWithCell(DuelDetailTableViewCell& cell) override;
    void clickContentViewTapWithCell() override;
    // PreviewViewControllerDelegate
    void popBackAction() override;

    // MARK: Privilege window and mute banner
    void initPrivilegeAlertView();
    void initBandView();
    // "关注并回复": one follow at a time; the button is off until its answer.
    void followButtonClick();
    void noFollowButtonClick();
    void alertWindowTapClick();

    // MARK: Where the reply composer plugs in
    // Shows the privilege window; "关注并回复" follows the theme and, once that succeeded, runs
    // `afterFollow` (the composer sends the reply again).
    void showPrivilegeWindow(std::function<void()> afterFollow);
    // The user's own reply, appended at the end of the list at once, which then scrolls to it.
    // It stands in for the server's copy until a page brings that copy: any first page, or a
    // further page appended after it (oldest first), takes the own rows out.
    void appendOwnReplyRows(const ModelList<DuelDetailComListModel>& rows);
    const ModelList<DuelDetailComListModel>& ownReplyRows() const { return m_ownReplyRows; }
    // A picture reply went out: the album picks it used stay in the recently-used list.
    void keepAlbumPicksInRecentList() { m_isDelete = false; }
    std::int64_t ownerId() const { return m_ownerId; }

    // MARK: ReplyComposerHost
    kit::ViewController& composerScreen() override { return *this; }
    std::int64_t composerThemeId() const override { return m_themeId; }
    // The theme comes with the first page; until one has landed a send waits for it.
    bool composerThemeKnown() const override { return m_themeKnown; }
    void composerLearnTheme() override;
    std::int64_t composerTopicId() const override { return postListId; }
    std::int64_t composerResponseId() const override { return m_ownerId; }
    std::shared_ptr<kit::View> composerReplyList() override;
    // The mute banner covers the bar while the user is muted.
    std::shared_ptr<kit::View> composerBarCover() override;
    // A text reply becomes one text row, a picture reply one row per picture.
    void composerDidPostReply(const ComposerOwnReply& reply) override;
    // Not following the theme: the privilege window asks, and its follow path sends again.
    bool composerHandlesRefusal(const kit::Json& reply) override;
    const std::shared_ptr<ReplyComposer>& composer() const { return m_composer; }

    // MARK: State
    std::int64_t themeId() const { return m_themeId; }
    const std::string& themeTitle() const { return m_themeTitle; }
    const std::string& themeCover() const { return m_themeCover; }
    std::int64_t leftTime() const { return m_leftTime; }
    std::int64_t baned() const { return m_baned; }
    std::int64_t lastId() const { return m_lastId; }
    bool turn() const { return m_turn; }
    bool isLoading() const { return m_load.isLoading(); }
    const std::vector<LocalSaveModelPicModel>& deleteImageArray() const { return m_deleteImageArray; }

    const std::shared_ptr<DuelDetailTableView>& duelDetailTableView() const { return m_duelDetailTableView; }
    const std::shared_ptr<kit::Label>& titlelabel() const { return m_titlelabel; }
    const std::shared_ptr<kit::Button>& titleShowButton() const { return m_titleShowButton; }
    const std::shared_ptr<kit::View>& detailTitleLabelBackView() const { return m_detailTitleLabelBackView; }
    const std::shared_ptr<kit::Label>& detailTitleLabel() const { return m_detailTitleLabel; }
    const std::shared_ptr<kit::Label>& bbsTitleLabel() const { return m_bbsTitleLabel; }
    const std::shared_ptr<kit::Button>& buttonRight() const { return m_buttonRight; }
    const std::shared_ptr<kit::View>& lookDownFromUpView() const { return m_lookDownFromUpView; }
    const std::shared_ptr<DuelMuteBanner>& bandView() const { return m_bandView; }
    const std::shared_ptr<DuelPrivilegeWindow>& privilegeAlertWindow() const { return m_privilegeAlertWindow; }

private:
    void initNavView();
    void initViews();
    void initTitlePanel();
    void initFromUpToDowmView();
    void pullDown();
    void pullUp();
    // A first page in the current order from the start: a new generation.
    void reloadFirstPage();
    // The same from a pull (an empty list at rest pulls up): none while a first page is out.
    void restartFromPull();
    void endComposing();
    void setOrder(bool turn);

    void handleFirstPage(PagedLoad::Token token, bool turn, bool success, const std::optional<ModelList<DuelDetailComListModel>>& rows,
        std::int64_t cursor, const ReplyResult& result, std::int64_t owner);
    void handleFurtherPage(PagedLoad::Token token, bool turn, bool success, const std::optional<ModelList<DuelDetailComListModel>>& rows,
        std::int64_t cursor, const ReplyResult& result, std::int64_t owner);
    void firstPageFailed(const ReplyResult& result);
    void showFirstPageRows(const std::optional<ModelList<DuelDetailComListModel>>& rows, bool turn);
    // A further page: older rows in front (newest first), or later rows at the end, where they
    // take the place of the own replies shown ahead of them.
    void insertOlderRows(const ModelList<DuelDetailComListModel>& rows);
    void replaceOwnReplyRows(const ModelList<DuelDetailComListModel>& rows);
    void appendLaterRows(const ModelList<DuelDetailComListModel>& rows);
    void applyThreadFields(const kit::Json& reply);
    void showEndOfList();
    void releaseGuards();

    // The address a row's picture was loaded from: what collect, send and the viewer all read.
    static std::string loadedAddress(const DuelDetailComListModel& row);
    // The recent list's (and the favourites') row of a reply's picture: its file's key and the
    // address it was loaded from.
    static LocalSaveModelPicModel recordedPicture(const std::string& key, const DuelDetailComListModel& row);
    // The share sheet's and the album's picture: the file, the row's picture only as what shows.
    StandardShare::Picture sharedPicture(const kit::PictureFile& file, const kit::ImagePtr& shown, std::string eventMessage, bool confirmsSave);
    void deleteMemoryCache();
    void installComposer();
    // The composer's album picks join the entries to take out of the recent list on the way back,
    // except those the list already held when the screen opened.
    void takeComposerAlbumPicks();

    std::int64_t m_themeId = 0;
    bool m_themeKnown = false; // a first page has landed: m_themeId is the thread's
    std::string m_themeTitle;
    std::string m_themeCover;
    std::int64_t m_leftTime = 0;
    std::int64_t m_baned = 0;
    std::int64_t m_lastId = 0;
    bool m_turn = true;
    std::int64_t m_ownerId = 0;
    bool m_firstClick = false;
    bool m_isDelete = false;
    PagedLoad m_load;
    std::vector<LocalSaveModelPicModel> m_deleteImageArray;
    ModelList<DuelDetailComListModel> m_ownReplyRows;
    QVShareV::Handler m_shareHandler;
    std::function<void()> m_afterFollow;
    // A follow asked by "关注并回复" and not yet answered: the button takes no second tap.
    bool m_followOut = false;

    std::shared_ptr<DuelDetailTableView> m_duelDetailTableView;
    std::shared_ptr<kit::Label> m_titlelabel;
    std::shared_ptr<kit::Button> m_titleShowButton;
    std::shared_ptr<kit::View> m_detailTitleLabelBackView;
    std::shared_ptr<kit::Label> m_detailTitleLabel;
    std::shared_ptr<kit::Label> m_bbsTitleLabel;
    std::shared_ptr<kit::Button> m_buttonRight;
    std::shared_ptr<kit::View> m_lookDownFromUpView;
    std::shared_ptr<DuelMuteBanner> m_bandView;
    std::shared_ptr<DuelPrivilegeWindow> m_privilegeAlertWindow;
    std::shared_ptr<ReplyComposer> m_composer;
    std::set<std::string> m_recentAtOpen;
};

} // namespace mirel
