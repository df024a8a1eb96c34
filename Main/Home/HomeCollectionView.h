#pragma once

#include "Main/Screens/BaseCollectionView.h"

#include <cstdint>
#include <memory>

namespace mirel {

class EditViewController;

// Receives the taps on the home grid's entry tiles (tags 97 to 100).
class HomeCollectionViewDelegate {
public:
    virtual ~HomeCollectionViewDelegate() = default;
    virtual void tapViewActionWithTapBgView(kit::View& tapBgView) = 0;
};

// The template home page's grid: a header with the four entry tiles ("分类", "热门", "最新",
// "动态模板") and the title "今日推荐模板", the recommended templates three to a row, the
// pull-to-refresh header and the load-more footer. A template tap opens the caption maker.
class HomeCollectionView : public BaseCollectionView {
public:
    static constexpr std::int64_t firstTileTag = 97;

    HomeCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "HomeCollectionView"; }

    using kit::CollectionView::cellForItemAtIndexPath; // the cell shown at a path, next to the data source answer
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElementOfKind(kit::CollectionView&, const std::string& kind,
        const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;

    void showNewMessageCircle(bool show);
    bool isNewMessageCircleShown() const;
    std::int64_t lastTid() const { return m_lastTid; }
    void setLastTid(std::int64_t tid) { m_lastTid = tid; }
    void setEventDelegate(std::weak_ptr<HomeCollectionViewDelegate> delegate) { m_eventDelegate = std::move(delegate); }

private:
    void buildHeader(kit::View& header);

    std::int64_t m_lastTid = 0;
    std::weak_ptr<HomeCollectionViewDelegate> m_eventDelegate;
    std::shared_ptr<kit::View> m_messageCircle;
};

} // namespace mirel
