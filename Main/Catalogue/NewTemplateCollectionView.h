#pragma once

#include "Kit/UI/Lists/CollectionView.h"
#include "Main/Model/AnnounceModel.h"
#include "Main/Model/CategoryTemplateModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Screens/PagedList.h"

#include <memory>

namespace kit {
class ImageView;
class Label;
class PatternView;
} // namespace kit

namespace mirel {

// The grid of the newest templates: one section per update, headed by a bar with the number of
// templates it added and its date; the first section carries the announcement above its bar.
// Templates are square tiles three to a row; animated ones play in place. Below the last section
// hangs a decoration that stretches while the grid is pulled up past its end.
//
// The pull-to-refresh header belongs to the grid itself, just above its content, from creation
// on, so an empty or failed first load can be pulled to retry. The announcement panel is filled
// each time the first header is shown, so it always shows the announcement the grid holds.
class NewTemplateCollectionView : public kit::CollectionView,
                                  public kit::CollectionViewDataSource,
                                  public kit::CollectionViewDelegateFlowLayout,
                                  public RefreshingList<NewTemplateCollectionView> {
public:
    static constexpr std::int64_t batchBarTag = 120;

    NewTemplateCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "NewTemplateCollectionView"; }

    ModelList<CategoryTemplateModel>& dataList() { return m_dataList; }
    const std::shared_ptr<AnnounceModel>& announceModel() const { return m_announceModel; }
    void setAnnounceModel(std::shared_ptr<AnnounceModel> model) { m_announceModel = std::move(model); }

    const std::shared_ptr<kit::View>& announceView() const { return m_announceView; }
    const std::shared_ptr<kit::Label>& announceTitleLabel() const { return m_announceTitle; }
    const std::shared_ptr<kit::Label>& announceTextLabel() const { return m_announceText; }
    const std::shared_ptr<kit::View>& lasiView() const { return m_lasiView; }
    const std::shared_ptr<kit::ImageView>& startImgView() const { return m_startImgView; }
    const std::shared_ptr<kit::ImageView>& endImgView() const { return m_endImgView; }
    const std::shared_ptr<kit::PatternView>& lineImgView() const { return m_lineImgView; }

    std::size_t numberOfSectionsInCollectionView(kit::CollectionView&) override;
    using kit::CollectionView::numberOfItemsInSection; // the count the grid shows, next to the data source answer
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t section) override;
    using kit::CollectionView::cellForItemAtIndexPath; // the cell shown at a path, next to the data source answer
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElementOfKind(kit::CollectionView&, const std::string& kind,
        const kit::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;

private:
    // Height of the announcement's text wrapped to the panel.
    double announceTextHeight() const;
    void fillAnnouncement(kit::View& header);
    void addBatchBar(kit::View& header, std::size_t section, double top);
    void buildDecoration(kit::View& footer);
    void stretchDecoration();

    ModelList<CategoryTemplateModel> m_dataList;
    std::shared_ptr<AnnounceModel> m_announceModel;
    std::shared_ptr<kit::View> m_announceView;
    std::shared_ptr<kit::Label> m_announceTitle;
    std::shared_ptr<kit::Label> m_announceText;
    std::shared_ptr<kit::View> m_lasiView;
    std::shared_ptr<kit::ImageView> m_startImgView;
    std::shared_ptr<kit::ImageView> m_endImgView;
    std::shared_ptr<kit::PatternView> m_lineImgView;
};

} // namespace mirel
