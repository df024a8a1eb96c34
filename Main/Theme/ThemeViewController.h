#pragma once

#include "Kit/Core/Json.h"
#include "Kit/UI/Lists/ScrollViewDelegate.h"
#include "Main/Model/MemberThemeModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/NewPictureModel.h"
#include "Main/Model/PostListModel.h"
#include "Main/Model/ThemeTopModel.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/DataList.h"
#include "Main/Screens/PagedLoad.h"
#include "Main/Theme/MemberThemeTableView.h"
#include "Main/Waterfall/NewPictureCollectionView.h"
#include "Main/Waterfall/NewPictureFlowLayout.h"
#include "Main/Waterfall/WaterfallPanel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class Button;
class ScrollView;
} // namespace kit

namespace mirel {

class BaseTableView;
class EssenceTableView;
class PictureSizeLearner;
class SendPanelView;
class ThemeAllContentTableView;
class ThemeSegment;

// The page of one theme (a board of the community): under the navigation bar a four-item
// segment ("全部", "精华", "图片墙", "成员") over a paged scroll view with the theme's posts
// headed by its head row, its essence posts, its picture wall and its member summary. The
// posts page is built with the screen, the others the first time they are shown; a swipe onto a
// page that exists reloads it, a segment tap does not. The bar's new-post button belongs to
// this screen's own navigation item, so it leaves with the screen.
//
// Each list keeps its own cursor and its own PagedLoad: a first page makes every earlier reply
// of that list stale, a further page waits while anything of its list is out, and a page that
// yields cursor 0 ends the list's paging with the no-more footer. The wall learns each batch's
// picture sizes before showing it; a batch superseded by a newer first page is dropped.
//
// Opened with a plain constructor, `themeId` and `titleStr` set, and pushed.
class ThemeViewController : public BaseViewController,
                            public kit::ScrollViewDelegate,
                            public NewPictureFlowLayoutDelegate,
                            public NewPictureCollectionViewItemSelectDelegate,
                            public MemberThemeTableViewDelegate {
public:
    static constexpr std::int64_t scrollViewTag = 35;
    static constexpr int pageCount = 4;

    ThemeViewController() = default;
    ~ThemeViewController() override;
    const char* className() const override { return "ThemeViewController"; }

    std::int64_t themeId = 0;
    std::string titleStr;

    void viewDidLoad() override;

    // The pages, each made once.
    void initThemeAllContentTableView();
    void initEssenceTableView();
    void initPicturesWall();
    void initThemeMemberTableView();

    void segmentAction();
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

    void loadNewThemeAllContentData();
    void loadMoreThemeAllContentData();
    void loadNewEssenceData();
    void loadMoreEssenceData();
    void loadNewPictureData();
    void loadMorePictureData();
    void getNewMemberNetWorkRequest();

    // The bar's new-post button.
    void fatieEditAction();
    // The member summary's members group.
    void tableViewCellClickEvent() override;

    // The wall.
    double heightForItemAtIndexPath(kit::CollectionView&, NewPictureFlowLayout& layout, const kit::IndexPath& indexPath) override;
    void whenPictureSelected(kit::ImagePtr shown, const std::shared_ptr<NewPictureModel>& model) override;
    void longGestureActionWithCell(NewPictureCollectionViewCell& cell) override;
    void favoriteAction();
    void sendPictureAction();
    void sendPictureHideAction();

    bool isFollow() const { return m_isFollow; }
    std::int64_t lastId() const { return m_allCursor.lastId; }
    std::int64_t essenceLastId() const { return m_essenceCursor.lastId; }
    std::int64_t picLastId() const { return m_wallCursor.lastId; }
    const std::shared_ptr<ThemeSegment>& themeSegment() const { return m_themeSegment; }
    const std::shared_ptr<kit::ScrollView>& themeScrollView() const { return m_themeScrollView; }
    const std::shared_ptr<ThemeAllContentTableView>& themeAllContentTableView() const { return m_themeAllContentTableView; }
    const std::shared_ptr<EssenceTableView>& essenceTableView() const { return m_essenceTableView; }
    const std::shared_ptr<NewPictureCollectionView>& newPictureCollectionView() const { return m_newPictureCollectionView; }
    const std::shared_ptr<MemberThemeTableView>& memberThemeTableView() const { return m_memberThemeTableView; }
    const std::shared_ptr<kit::Button>& newPostButton() const { return m_newPostButton; }
    const std::shared_ptr<WaterfallPanel>& wallPanel() const { return m_panel; }
    const std::shared_ptr<SendPanelView>& sendView() const;
    // Whether a load of a list is out (a wall batch until it is shown), and whether its last
    // page has come.
    bool isPostsLoading() const { return m_allLoad.isLoading(); }
    bool isEssenceLoading() const { return m_essenceLoad.isLoading(); }
    bool isWallLoading() const { return m_wallLoad.isLoading(); }
    bool postsEnded() const { return m_allCursor.ended; }
    bool essenceEnded() const { return m_essenceCursor.ended; }
    bool wallEnded() const { return m_wallCursor.ended; }

private:
    // Where a list's paging stands: the cursor of its next page, and whether its last page has
    // come (its pull-up then asks for nothing until a first page again).
    struct ListCursor {
        std::int64_t lastId = 0;
        bool ended = false;
        // Takes a page's next cursor: 0 keeps the last one, 0 or below ends the paging.
        void take(std::int64_t next);
    };

    void initNavViews();
    void initSubviews();
    void initThemeScrollView();
    void initThemeSegment();
    // Shows page `index` after a swipe or a tap: lowers the wall's panel when leaving the wall.
    void leavePageUnlessWall(int index);

    void loadPosts(std::int64_t cursor);
    void postsArrived(std::int64_t cursor, PagedLoad::Token token, bool success, const std::shared_ptr<ThemeTopModel>& head,
        const std::optional<ModelList<PostListModel>>& posts, std::int64_t next, const kit::Json& reply);
    void loadEssence(std::int64_t cursor);
    void essenceArrived(std::int64_t cursor, PagedLoad::Token token, bool success, const std::optional<ModelList<PostListModel>>& posts,
        std::int64_t next, const kit::Json& reply);
    void getNewPicturesNetWorkRequest(std::int64_t cursor);
    void wallArrived(std::int64_t cursor, PagedLoad::Token token, bool success, const std::optional<ModelList<NewPictureModel>>& pictures,
        std::int64_t next, const kit::Json& reply);

    // A list's first page shown in place of its rows (fewer than 20 rows, or a last page: the
    // no-more footer), and a further page appended; both arm the list's gestures again.
    static void showFirstPage(BaseTableView& list, const DataList& rows, bool ended);
    static void appendPage(BaseTableView& list, const DataList& rows, bool ended);
    // Shows a page of `list` on the next turn of the loop, unless `load` has moved on by then.
    void showPageSoon(BaseTableView& list, const PagedLoad& load, PagedLoad::Token token, DataList rows, bool firstPage, bool ended);
    // A failed or empty load of a list: it leaves its loading state with the no-more footer, and
    // a refusal or a failure shows its message (`fallback` when the reply has none).
    template <class List>
    void listLoadEnded(List& list, bool failed, const kit::Json& reply, const char* fallback);
    void showFailure(const kit::Json& reply, const char* fallback);
    // A pull-up: the list's next page through `load`, or, after its last page, the no-more footer.
    template <class List>
    void loadFurtherPage(List& list, const ListCursor& cursor, void (ThemeViewController::*load)(std::int64_t));
    // Sets a paged list's pull-down and pull-up to the page's loads, gated by its PagedLoad.
    template <class List>
    void armPulls(List& list, PagedLoad& load, void (ThemeViewController::*first)(), void (ThemeViewController::*more)());

    std::shared_ptr<kit::View> m_navHeaderView;
    std::shared_ptr<kit::Button> m_newPostButton;
    std::shared_ptr<ThemeSegment> m_themeSegment;
    std::shared_ptr<kit::ScrollView> m_themeScrollView;
    std::shared_ptr<ThemeAllContentTableView> m_themeAllContentTableView;
    std::shared_ptr<MemberThemeTableView> m_memberThemeTableView;
    std::shared_ptr<EssenceTableView> m_essenceTableView;
    std::shared_ptr<NewPictureCollectionView> m_newPictureCollectionView;
    std::shared_ptr<NewPictureFlowLayout> m_flowLayout;
    std::shared_ptr<WaterfallPanel> m_panel;
    WaterfallViewerOpener m_viewerOpener;
    std::shared_ptr<PictureSizeLearner> m_learner;

    bool m_isFollow = false;
    DataList m_dataArr;
    ModelList<NewPictureModel> m_picsArr;
    DataList m_memberArr;
    ListCursor m_allCursor;
    ListCursor m_essenceCursor;
    ListCursor m_wallCursor;
    PagedLoad m_allLoad;
    PagedLoad m_essenceLoad;
    PagedLoad m_wallLoad;
    std::uint64_t m_memberGeneration = 0;
};

} // namespace mirel
