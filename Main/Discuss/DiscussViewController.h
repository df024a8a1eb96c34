#pragma once

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Lists/TableView.h"
#include "Main/Composer/ReplyComposerHost.h"
#include "Main/Discuss/DisCussCommentTableViewCell.h"
#include "Main/Discuss/DiscussThread.h"
#include "Main/Network/ServerReply.h"
#include "Main/Screens/BaseTableView.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/PagedLoad.h"
#include "Main/Share/DiscussShareV.h"
#include "Main/Share/StandardShare.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mirel {

class ReplyComposer;
class ZanButton;

// The page of one picture request (kind 2) or discussion (kind 3): the theme link, the head post
// with its pictures, then one table section per reply floor (header row and lines), each section
// ending in a like footer. A picture request orders its floors by heat or by time.
//
// Every first page (the first load, a pull-down, an order change) starts a new generation: a
// reply to an older request changes nothing, and a further page waits while a first page is
// out. Paging ends at a cursor that is not positive; the floors delivered with it are kept. A
// failed load ends the spinner, says so, and keeps what the page shows: its floors, its cursor
// and its order (the order buttons always show the order of the floors shown).
//
// The reply composer lives in its own component and is hosted in the 53 points below the table:
// the page's taps and drags close its keyboards, and its accepted reply becomes the user's own
// floor (insertOwnFloor).
class DiscussViewController : public BaseViewController,
                              public kit::TableViewDataSource,
                              public kit::TableViewDelegate,
                              public DisCussCommentTableViewCellPostImageClickDelegate,
                              public ReplyComposerHost {
public:
    static constexpr double kBottomBarHeight = 53;
    static constexpr const char* kFallbackCell = "celllId";

    const char* className() const override { return "DiscussViewController"; }

    // Set by the opener before the view loads.
    long bbsType = 0;
    bool isTop = false;
    bool isEssence = false;
    bool isDisCuss = false;
    std::int64_t themeId = 0;
    std::int64_t topicId = 0;
    std::string themeTitle;
    bool isfomeZhiDing = false;
    std::int64_t ownerId = 0;

    // What the page holds and shows.
    const DiscussThread& thread() const { return m_thread; }
    const std::vector<DiscussFloor>& localFloors() const { return m_localFloors; }
    std::int64_t lastId() const { return m_lastId; }
    bool pagingEnded() const { return m_pagingEnded; }
    bool isTime() const { return m_isTime; }
    long timeOrHot() const { return m_timeOrHot; }
    bool longPressClickEnable() const { return m_longPressClickEnable; }
    const std::shared_ptr<BaseTableView>& disCussTableView() const { return m_table; }
    const std::shared_ptr<kit::Button>& hotButton() const { return m_hotButton; }
    const std::shared_ptr<kit::Button>& timeButton() const { return m_timeButton; }
    const PagedLoad& pagedLoad() const { return m_load; }
    DiscussShareV::Handler shareHandler;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Loads: a first page of the page's kind, or the next page from the cursor.
    void loadDisCussNewData();
    void loadSeakNewData();
    void loadDisCussMoreData(std::int64_t cursor);
    void loadSeekMoreData(std::int64_t cursor);
    // A pull-down, and a load-more as the table asks for it.
    void reloadFirstPage();
    void loadMore();

    // The order buttons of a picture request, the theme link, taps that close the keyboards.
    void hotButtonClick();
    void timeButtonClick();
    void pushToThemePageAction();
    void headViewtapAction();
    void zanClick(ZanButton& button);

    // The composer's seam.
    // The user's own floor goes first, directly under the head post, whatever the order.
    void insertOwnFloor(DiscussFloor floor);
    const std::shared_ptr<ReplyComposer>& composer() const { return m_composer; }

    // ReplyComposerHost
    kit::ViewController& composerScreen() override { return *this; }
    std::int64_t composerThemeId() const override { return themeId; }
    // A page opened without its theme (the pinned post) learns it from its first page; until
    // one has landed a send waits for it.
    bool composerThemeKnown() const override { return themeId != 0 || m_thread.hasHead(); }
    void composerLearnTheme() override;
    std::int64_t composerTopicId() const override { return topicId; }
    std::int64_t composerResponseId() const override { return ownerId; }
    std::shared_ptr<kit::View> composerReplyList() override;
    // One floor: its head numbered after the floors the page holds, the text first, then the
    // pictures.
    void composerDidPostReply(const ComposerOwnReply& reply) override;
    bool composerFollowsWhenRefusedForNotFollowing() const override { return true; }

    // kit::TableViewDataSource
    std::size_t numberOfSectionsInTableView(kit::TableView&) override;
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;

    // kit::TableViewDelegate
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t section) override;
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t section) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView&, std::size_t section) override;
    std::shared_ptr<kit::View> viewForFooterInSection(kit::TableView&, std::size_t section) override;
    void didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

    // DisCussCommentTableViewCellPostImageClickDelegate
    void postImageTapClick(DisCussCommentTableViewCell& cell) override;
    void sendButtonDone(const kit::PictureFile& file, const std::string& key, const kit::ImagePtr& shown) override;
    void collectButtonDone(const kit::PictureFile& file, const std::string& key, const kit::ImagePtr& shown) override;
    void longPressClick(DisCussCommentTableViewCell& cell) override;

private:
    using Headings = ModelList<DisCussPostTopModel>;
    using Lines = std::vector<ModelList<DisCussPicCommentModel>>;
    struct LikeFooter {
        std::shared_ptr<kit::View> view;
        std::shared_ptr<ZanButton> button;
    };

    void initNavViews();
    void initSubviews();
    void initTableHeader();
    void initOrderButtons();
    void installComposer();
    void startFirstPage();
    void startFurtherPage();
    // The reply blocks' own argument lists, after the values bound when the load starts.
    void handleFirstPage(PagedLoad::Token token, long order, bool success, const kit::Json& unused, std::int64_t cursor,
        const ReplyResult& result, std::int64_t zero, const std::shared_ptr<DisCussPostTopModel>& head,
        const ModelList<DisCussPicCommentModel>& headLines, const Headings& headings, const Lines& lines);
    void handleFurtherPage(PagedLoad::Token token, bool success, std::int64_t cursor, const ReplyResult& result, const Headings& headings,
        const Lines& lines);
    void takeCursor(std::int64_t cursor);
    void showLoadFailure(const ReplyResult& result);
    void showPagingFooter(bool loading);
    void syncEmptyReplyView();
    void showOrder();
    void initCommentHeader();
    void reloadTable();
    LikeFooter makeLikeFooter(std::size_t section);
    void bindLikeButton(ZanButton& button, const std::shared_ptr<DisCussPostTopModel>& model, bool isComment);
    void recordPicture(const std::string& key, const std::string& address);
    // The lines on screen read again whether their pictures are favourites.
    void refreshCollectButtons();
    StandardShare::Picture sharedPicture(const kit::PictureFile& file, const kit::ImagePtr& shown);

    DiscussThread m_thread;
    std::vector<DiscussFloor> m_localFloors;
    PagedLoad m_load;
    std::int64_t m_lastId = 0;
    bool m_pagingEnded = false;
    bool m_isTime = false;
    long m_timeOrHot = 1;      // the order of the floors shown
    long m_askedTimeOrHot = 1; // the order the next first page asks in
    bool m_longPressClickEnable = true;
    std::shared_ptr<BaseTableView> m_table;
    std::shared_ptr<kit::Button> m_hotButton;
    std::shared_ptr<kit::Button> m_timeButton;
    std::shared_ptr<kit::View> m_commentHeader;
    // One footer per model shown, so a section coming into sight again reuses its like button.
    std::map<std::shared_ptr<DisCussPostTopModel>, LikeFooter> m_likeFooters;
    std::shared_ptr<ReplyComposer> m_composer;
};

} // namespace mirel
