#pragma once

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Device/PhotoAsset.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Main/Home/HomeCollectionView.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/TemplateModel.h"
#include "Main/Network/ServerReply.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/PagedLoad.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Button;
class View;
struct Notification;
} // namespace kit

namespace mirel {

// The template home page, root of the third tab ("制图"): a search box and an album button in
// the navigation bar, and the home grid (entry tiles, recommended templates paged by page number
// from 0). A template tap opens the caption maker. The page keeps the newest-topic marker and
// shows a dot on its "最新" tile while the marker differs from the one the user last saw.
//
// Loads: page 0 when the view loads with a ticket, on "GetTemplateNotification" and on a
// pull-down; page `pageNum` on a load-more. Every page-0 load starts a new generation: a reply to
// an earlier generation (a load-more that was still out, an earlier page 0) changes nothing, and
// while a page 0 is out a load-more waits, so pages are neither repeated nor skipped.
class HomeViewController : public BaseViewController, public HomeCollectionViewDelegate {
public:
    // The tiles' tags (the grid's tiles are tagged 97 to 100).
    static constexpr std::int64_t hotTileTag = 98;
    static constexpr std::int64_t newestTileTag = 99;
    // Shown when a picture chosen in the album cannot be read or is not a picture.
    static constexpr const char* pickReadFailedText = "这张图片无法打开，请换一张";
    static constexpr std::int64_t animatedTileTag = 100;

    HomeViewController();
    ~HomeViewController() override;

    void viewDidLoad() override;
    // The bar content shows over this page only.
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // "GetTemplateNotification": page 0 again.
    void loadNewTemplete();
    void loadNewTemplateData();
    void loadMoreTemplateData();
    // "newMessageHint": keeps the marker; shows the tile's dot when it differs from "last_tid".
    void newMessageNotification(const kit::Notification& notification);
    // The search box: pushes a new search screen.
    void tapSearchBarAction();
    // A tile was opened (the tapped tile's view).
    void tapViewActionWithTapBgView(kit::View& tapBgView) override;
    // The album button: the picker, for one picture, then the free editor on it.
    void makePictureAction();

    std::int64_t lastTid() const { return m_lastTid; }
    int pageNum() const { return m_pageNum; }
    const ModelList<TemplateModel>& templateArrs() const { return m_templateArrs; }
    bool isNewMessageCircleShown() const;
    // The "最新" tile of the grid's header (none until the grid has laid out its header).
    std::shared_ptr<kit::View> newestTile() const;
    const std::shared_ptr<HomeCollectionView>& homeCollectionView() const { return m_homeCollectionView; }
    const std::shared_ptr<kit::View>& navHeaderView() const { return m_navHeaderView; }
    const std::shared_ptr<kit::Button>& albumButton() const { return m_albumButton; }
    // The pictures chosen in the picker since the album button was last used.
    const std::vector<kit::PhotoAssetPtr>& currentSelectPictures() const { return m_currentSelectPictures; }

private:
    void initNavViews();
    void initSubviews();
    void getTemplateNetWorkRequestWithPageNum(int page);
    // A page's reply, or the failure of its request.
    void handleResult(int page, PagedLoad::Token token, const ReplyResult& result);
    void reloadFromPullDown();
    void reLoadTempleteData();
    void loadTempleteData();
    void deleteMemoryCache();
    void pickerDidFinish(const std::vector<kit::PhotoAssetPtr>& assets);
    void pickerDidFail(const std::optional<kit::PhotoLibrary::Error>& error);
    void openEditorsOnSelection();

    std::shared_ptr<HomeCollectionView> m_homeCollectionView;
    std::shared_ptr<kit::View> m_navHeaderView;
    std::shared_ptr<kit::Button> m_albumButton;
    std::vector<kit::PhotoAssetPtr> m_currentSelectPictures;
    int m_pageNum = 0;
    std::int64_t m_lastTid = 0;
    ModelList<TemplateModel> m_templateArrs;
    ModelList<TemplateModel> m_memoryCacheArray;
    PagedLoad m_load;
    // Last, so the observations end before anything they touch is destroyed.
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
