#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/GestureRecognizer.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Preview/HorizontalTableView.h"
#include "Main/Preview/PreviewBars.h"
#include "Main/Preview/PreviewPageLoader.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Share/QVShareV.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
class PreviewViewController : public BaseViewController, public HorizontalTableViewDelegate {
public:
    const char* className() const override { return "PreviewViewController"; }

    // Where the pictures come from, told by the flags in this order.
    using Source = PreviewPageLoader::Source;
    Source source() const;
    bool isPictureFeed() const;

    kit::ImagePtr img;           // the shown picture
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

    // The page shown now (clamped to the list), whether its picture has arrived, and whether its
    // key is known (send and favourite wait for both).
    std::size_t currentIndex() const { return m_current; }
    bool hasPicture() const { return m_hasPicture; }
    bool hasKey() const { return !imgName.empty(); }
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
    // Asks for the key of the shown picture (worked out on the worker pool, once per picture).
    void requestKey();
    void keyArrived(const kit::ImagePtr& picture, const std::string& key);
    void barAction(PreviewActionBar::Action action);
    void message(const std::string& text);
    void saveFinished(bool ok);
    // A block went through: the opener hears of it, then the viewer leaves.
    void blocked();
    // The row written to the local lists for the shown picture.
    LocalSaveModelPicModel listRow() const;
    std::string savedCacheKey() const;
    void pageArrived(PreviewPageLoader::Placement placement, PreviewList rows);
    void pageMessage(const std::string& text);

    std::size_t m_current = 0;
    bool m_hasPicture = false;
    bool m_isFavourite = false;
    // Whether the favourite state follows the store (every page but the opener's own first one,
    // whose state the opener gave).
    bool m_favouriteFromStore = true;
    std::shared_ptr<PreviewPageLoader> m_pages;
    std::shared_ptr<kit::GestureRecognizerDelegate> m_tapTogether;
};

} // namespace mirel
