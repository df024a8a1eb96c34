#pragma once

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/WeakDelegate.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/PostListModel.h"
#include "Main/Model/TopPostModel.h"
#include "Main/Screens/BaseTableView.h"
#include "Main/Screens/SectionedTable.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace mirel {

class AllContentTableView;

// The square's sticky posts, shown as one group of rows above the feed bar.
using StickyGroup = ModelList<TopPostModel>;

// One sticky post: a "置顶" mark and the title, 43 points high.
class TopCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "topCell";
    static constexpr double rowHeight = 43;
    static constexpr std::int64_t separatorTag = 2100;

    TopCell();
    const char* className() const override { return "TopCell"; }

    const std::shared_ptr<TopPostModel>& topPostModel() const { return m_topPostModel; }
    void setTopPostModel(std::shared_ptr<TopPostModel> model);
    void layoutSubviews() override;

    const std::shared_ptr<kit::Label>& contentLabel() const { return m_contentLabel; }
    const std::shared_ptr<kit::ImageView>& tagImgView() const { return m_tagImgView; }

private:
    std::shared_ptr<TopPostModel> m_topPostModel;
    std::shared_ptr<kit::Label> m_contentLabel;
    std::shared_ptr<kit::ImageView> m_tagImgView;
};

// What the square hears from its post list. Every operation is optional.
class AllContentTableViewDelegate {
public:
    virtual ~AllContentTableViewDelegate() = default;
    virtual void tableViewDidScroll(AllContentTableView&) {}
    // A feed button of the bar was tapped; its tag is 98 + the feed's index.
    virtual void tableViewClickSegmentActionWithButton(kit::Button&) {}
    // A picture duel was opened from the list (the post id, and whether the all feed is shown).
    virtual void tableViewCellClick(std::int64_t, bool) {}
};

// The post list of the square's first page: an optional group of sticky posts, the bar of the
// three feed buttons ("全部", "精华", "掌门推荐") with their new-message dots, then one section per
// post. Its `dataList` holds either a std::shared_ptr<StickyGroup> followed by the posts
// (std::shared_ptr<PostListModel>), or the posts alone. The owner fills it, chooses what each
// button loads and sets the selected feed and the markers before reloading.
class AllContentTableView : public BaseTableView {
public:
    static constexpr double barHeight = 45;
    static constexpr std::int64_t firstFeedButtonTag = 98;

    AllContentTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "AllContentTableView"; }

    void setScrollDelegate(std::weak_ptr<AllContentTableViewDelegate> delegate) { m_scrollDelegate.set(std::move(delegate)); }
    int selectIndex() const { return m_selectIndex; }
    void setSelectIndex(int index) { m_selectIndex = index; }
    bool isfromAllCon() const { return m_isfromAllCon; }
    void setIsfromAllCon(bool fromAll) { m_isfromAllCon = fromAll; }
    std::int64_t lastRid() const { return m_lastRid; }
    void setLastRid(std::int64_t id) { m_lastRid = id; }
    std::int64_t lastFid() const { return m_lastFid; }
    void setLastFid(std::int64_t id) { m_lastFid = id; }
    // The dots of the last bar drawn: [0] essence, [1] leaders' picks; empty until a bar is drawn.
    const std::vector<std::shared_ptr<kit::View>>& imgViews() const { return m_imgViews; }
    // The feed bar last drawn, or none.
    std::shared_ptr<kit::View> feedBar() const { return m_feedBar.lock(); }

    bool hasStickyGroup() const;
    std::shared_ptr<StickyGroup> stickyGroup() const;
    std::shared_ptr<PostListModel> postAt(std::size_t section) const;

    void segmentClickAction(kit::Button& button);

    MIREL_SECTIONED_TABLE_OPERATIONS
    // The pull-down header follows the drag as on every paged list, then the owner hears.
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;

private:
    std::shared_ptr<kit::View> makeFeedBar();

    kit::WeakDelegate<AllContentTableViewDelegate> m_scrollDelegate;
    int m_selectIndex = 0;
    bool m_isfromAllCon = false;
    std::int64_t m_lastRid = 0;
    std::int64_t m_lastFid = 0;
    std::vector<std::shared_ptr<kit::View>> m_imgViews;
    std::weak_ptr<kit::View> m_feedBar;
};

} // namespace mirel
