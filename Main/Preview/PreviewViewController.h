#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/Net/PictureFile.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/GestureRecognizer.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Preview/HorizontalTableView.h"
#include "Main/Preview/PreviewBars.h"
#include "Main/Preview/PreviewPageLoader.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Share/QVShareV.h"
#include "Main/Store/PictureKey.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kit { class ProgressHud; }

namespace mirel {

class PreviewViewController;

// What the opener may hear from the viewer; both are optional.
class PreviewViewControllerDelegate {
public:
    virtual ~PreviewViewControllerDelegate() = default;
    // The user has just favourited the shown picture (before the local lists are written).
    virtual void didClickFavoriteButtonAction(kit::Button&) {}
    // A block of the shown picture succeeded; the viewer is about to pop itself.
    virtual void popBackAction() {}
};

// The full-screen picture viewer: pages left and right through the list it was opened with (a copy
// of its rows: the pictures it lets go are its own), loads further pages of feeds and threads
// when the user pulls past either end, and sends, favourites, saves, edits, blocks and reports
// the shown picture. The opener sets the fields below after creating it and before pushing it.
//
// A page shows its picture fitted to the page (a GIF over its budget plays from its file a frame
// at a time); every act takes the shown picture's file, its bytes as the server or the cache has
// them, fetched when the page shows. Acts are offered only on a page that shows a picture (its
// own, or the opener's stand-in until its own arrives): a page that cannot show its picture says
// so ("图片加载失败") and offers none, whether or not its file arrived. An act asked for before
// the file (or, for send and favourite, its key) is here waits for it under the loading sign and
// then acts; a file that cannot be had is said ("图片加载失败") and nothing is sent, saved,
// edited or listed. A key is worked out only when send or favourite asks for it (paging works
// none out: a camera photo's costs a decode of the whole file); until then a page reads whether
// it is a favourite by its address.
class PreviewViewController : public BaseViewController, public HorizontalTableViewDelegate {
public:
    const char* className() const override { return "PreviewViewController"; }

    // Where the pictures come from, told by the flags in this order.
    using Source = PreviewPageLoader::Source;
    Source source() const;
    bool isPictureFeed() const;

    kit::ImagePtr img;           // what the shown page shows (maybe a smaller stand-in): never acted on
    // The opener's picture's file when it has it (the pressed cell's bytes); without it the viewer
    // fetches the file by the row's address.
    kit::PictureFile pictureFile;
    std::string imageNameUrl;    // its address (a feed path, a full address, or a made picture's key)
    std::string imgName;         // its key in the local lists (empty while it is being worked out)
    std::shared_ptr<PreviewList> dataList = std::make_shared<PreviewList>();
    std::size_t index = 0;
    bool isFavorite = false;     // YES: the picture can still be made a favourite
    bool isReport = false;
    bool isFromLocal = false;
    bool isFromMadePicArray = false;
    bool isFromPicArray = false;
    // With isFromPicArray: the pictures are a theme's picture wall (theme `themeId`), whose
    // further pages follow `lastId` on the wall itself, never the newest-pictures feed.
    bool isFromThemeWall = false;
    std::int64_t isfromWhere = 0; // 3 discussion, 2 picture request, else a duel thread
    std::int64_t timeOrHot = 0;
    std::int64_t lastId = 0;
    std::int64_t postListId = 0;
    std::int64_t topicId = 0;
    std::int64_t themeId = 0;
    bool turn = false;
    std::int64_t userId = 0;
    std::string userName;
    std::weak_ptr<PreviewViewControllerDelegate> delegate;
    QVShareV::Handler shareHandler;

    // Views the viewer builds (the buttons and labels are the bottom bar's).
    std::shared_ptr<HorizontalTableView> horizontalTableView;
    std::shared_ptr<PreviewMenuView> popView;
    std::shared_ptr<PreviewActionBar> bottomBgView;
    std::shared_ptr<kit::Button> sendButton, favoriteButton, saveButton, editButton, moreButton;
    std::shared_ptr<kit::Label> sendLabel, favoriteLabel, saveLabel, editLabel;
    std::shared_ptr<kit::View> blockRow, reportRow;

    void viewDidLoad() override;
    // Leaving the viewer (back, or a screen pushed over it) drops an act still waiting for its file
    // or key: nothing is saved, sent or listed for a screen the user has left.
    void viewWillDisappear(bool animated) override;
    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;

    // The actions.
    void sendButtonDone();
    void collectButtonDone();
    void saveAction();
    void editAction();
    void screenClick();
    void reportAction();
    void showPopAction();
    void hiddenPopView();

    // HorizontalTableViewDelegate
    void scrollViewDidEndSwip(HorizontalTableView&) override;
    void scrollViewSwipToRight(HorizontalTableView&) override;
    void scrollViewSwipToLeft(HorizontalTableView&) override;
    void pictureDidArrive(HorizontalTableView&, std::size_t row) override;
    void pictureDidFail(HorizontalTableView&, std::size_t row) override;

    // The page shown now (clamped to the list), whether it shows a picture, whether the shown
    // picture's file is here and whether its key is known (acts wait for the file, send and
    // favourite for the key too).
    std::size_t currentIndex() const { return m_current; }
    bool hasPicture() const { return m_hasPicture; }
    bool hasFile() const { return !m_file.empty(); }
    const kit::PictureFile& file() const { return m_file; }
    bool hasKey() const { return !imgName.empty(); }
    // Whether an act waits for the file or its key.
    bool isWaiting() const { return m_waiting.has_value(); }
    // The further pages of the list (null before the view is loaded).
    const std::shared_ptr<PreviewPageLoader>& pages() const { return m_pages; }
    // Whether a request of that kind is under way.
    bool isLoadingFirstPage() const { return m_pages && m_pages->load().isFirstPageOut(); }
    bool isLoadingFurtherPage() const { return m_pages && m_pages->load().isLoading() && !m_pages->load().isFirstPageOut(); }

private:
    void initNavView();
    void initSubview();
    void initHorizontalTableView();
    void initPages();
    void showFirstPage();
    void refreshActions();
    // Takes the current picture from the page the pager shows (clamped), then the favourite state.
    void showPage(std::size_t page);
    // Fetches the file at the shown row's address (the opener's file when it is that row's),
    // unless it is here or on its way.
    void requestFile(const std::string& address);
    void fileArrived(const std::expected<kit::PictureFile, std::string>& file);
    // Lets go the files of pages the pager no longer keeps pictures for.
    void keepNearFiles();
    // A page showing a picture can be acted on.
    bool canAct() const;
    // Asks for the key of the shown picture's file (worked out on the worker pool, once per file),
    // for an act that needs it: paging never does.
    void requestKey();
    // Takes the key of the shown picture's file when one was worked out already (no work).
    bool takeKnownKey();
    void keyArrived(const kit::SharedBytes& bytes, const std::string& key);
    // Whether `action` can be done now: the file is here, and for send and favourite its key.
    bool readyFor(PreviewActionBar::Action action) const;
    // Holds `action` until readyFor it, under the loading sign; a later one replaces it.
    void wait(PreviewActionBar::Action action);
    // Does the waiting act once ready; says the failure and drops it when the file or key failed.
    void resumeWaiting();
    void stopWaiting();
    void barAction(PreviewActionBar::Action action);
    void message(const std::string& text);
    // Whether the favourites hold the shown picture: by its key once known, else by its address.
    bool shownIsFavourite() const;
    void saveFinished(bool ok);
    // A block went through: the opener hears of it, then the viewer leaves.
    void blocked();
    // The row written to the local lists for the shown picture.
    LocalSaveModelPicModel listRow() const;
    void pageArrived(PreviewPageLoader::Placement placement, PreviewList rows);
    void pageMessage(const std::string& text);

    std::size_t m_current = 0;
    bool m_hasPicture = false;
    // The shown picture's file, the address it is fetched from, its fetch under way, and whether
    // the fetch (or its key) failed.
    kit::PictureFile m_file;
    std::string m_fileAddress;
    std::shared_ptr<kit::ImageDownloadToken> m_fileFetch;
    std::uint64_t m_fileGeneration = 0;
    bool m_fileFailed = false;
    bool m_keyFailed = false;
    bool m_keyAsked = false; // the shown file's key is being worked out
    PictureKey::Wait m_keyWait; // held while it is: a page left (or this screen gone) stops it
    // The files of the pages near the shown one (the opener's among them at first), by address.
    std::map<std::string, kit::PictureFile> m_keptFiles;
    std::optional<PreviewActionBar::Action> m_waiting;
    std::shared_ptr<kit::ProgressHud> m_waitSign;
    bool m_isFavourite = false;
    // Whether the favourite state follows the store (every page but the opener's own first one,
    // whose state the opener gave).
    bool m_favouriteFromStore = true;
    std::shared_ptr<PreviewPageLoader> m_pages;
    std::shared_ptr<kit::GestureRecognizerDelegate> m_tapTogether;
};

} // namespace mirel
