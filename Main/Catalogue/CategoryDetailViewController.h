#pragma once

#include "Main/Catalogue/CategoryDetailCollectionView.h"
#include "Main/Catalogue/TopCollectionView.h"
#include "Main/Model/CategoryCoverModel.h"
#include "Main/Model/CategoryTopModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/TemplateModel.h"
#include "Main/Network/ServerReply.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/PagedLoad.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kit {
class Button;
class Control;
class View;
} // namespace kit

namespace mirel {

// A label's page: its templates 20 to a page, under a top bar with the filter strip ("全部"
// first) and the order buttons "热门" (most used first, sequence 0) and "最新" (newest first,
// sequence 1). The opener sets the title and `templateId` (the label's id) before the view loads.
//
// Every first page (the first load, a filter or order choice) starts a new generation: replies
// and queued steps of earlier requests, a load-more that was still out included, change nothing.
// While a first page is out a load-more waits, so a page is never asked by the count of a list
// about to be replaced.
class CategoryDetailViewController : public BaseViewController,
                                     public CategoryDetailCollectionViewDelegate,
                                     public TopCollectionViewDelegate {
public:
    static constexpr std::int64_t hotButtonTag = 98, newestButtonTag = 99;
    static constexpr std::size_t pageSize = 20;

    const char* className() const override { return "CategoryDetailViewController"; }

    void viewDidLoad() override;

    std::int64_t templateId() const { return m_templateId; }
    void setTemplateId(std::int64_t id) { m_templateId = id; }
    bool isHot() const { return m_isHot; }

    void loadCategoryDetailDataWithTemplateId(std::int64_t templateId);
    void loadCategoryDetailDataWithTemplateId(std::int64_t templateId, long pageNum, long sequenceNum);
    void loadCategoryDetailFilterDataWithTemplateId(std::int64_t templateId, std::int64_t filterId, long pageNum, long sequenceNum);
    void loadMoreTemplateData();
    std::size_t getSelectedIndexFromTopCollectionView() const;
    void segmentClickAction(kit::Control& sender);

    void topCollectionView(TopCollectionView& strip, const kit::IndexPath& indexPath) override;
    void categoryScrollViewDidScroll(CategoryDetailCollectionView& scrollView) override;

    const ModelList<TemplateModel>& templateArrs() const { return m_templateArrs; }
    const ModelList<CategoryTopModel>& topArrs() const { return m_topArrs; }
    const std::shared_ptr<CategoryDetailCollectionView>& categoryDetailCollectionView() const { return m_categoryDetailCollectionView; }
    const std::shared_ptr<kit::View>& topBgView() const { return m_topBgView; }
    const std::shared_ptr<TopCollectionView>& topCollectionView() const { return m_topCollectionView; }
    const std::shared_ptr<kit::View>& lineView() const { return m_lineView; }
    const std::shared_ptr<kit::View>& segmentBgView() const { return m_segmentBgView; }
    std::shared_ptr<kit::Button> orderButton(std::int64_t tag) const;

private:
    void initSubviews();
    void initTopCollectionView();
    void initTopViewBottom();
    void reloadTopData();
    void reLoadHomeCategoryDetailData();
    void refreshTopBgViewUI();
    void reloadNewData();
    void loadMoreData();
    // Page `page` of the strip's item `index` in the chosen order.
    void requestPage(long page, std::size_t index);
    void handleFirstLoad(PagedLoad::Token generation, const std::optional<ModelList<CategoryTopModel>>& filters,
        const std::optional<ModelList<TemplateModel>>& templates, const ReplyResult& result);
    void handlePage(PagedLoad::Token generation, long page, const std::optional<ModelList<TemplateModel>>& templates, const ReplyResult& result);
    // The failure steps every request shares: the message, then the footer says there is no more.
    void showFailure(const ReplyResult& result);

    std::int64_t m_templateId = 0;
    bool m_isHot = false;
    ModelList<TemplateModel> m_templateArrs;
    ModelList<CategoryTopModel> m_topArrs;
    std::shared_ptr<CategoryDetailCollectionView> m_categoryDetailCollectionView;
    std::shared_ptr<kit::View> m_topBgView;
    std::shared_ptr<TopCollectionView> m_topCollectionView;
    std::shared_ptr<kit::View> m_lineView;
    std::shared_ptr<kit::View> m_segmentBgView;
    PagedLoad m_load;
    bool m_firstLoadShown = false;
};

// A tapped label of a category grid (the categories screen, the search screen): sends the label's
// usage event (the category id in the action, the label id as the message) and pushes the
// label's page onto the stack of the grid's screen. Returns the page, or none off any stack.
std::shared_ptr<CategoryDetailViewController> openCategoryLabel(kit::View& grid, std::int64_t categoryId, const CategoryCoverModel& label);

} // namespace mirel
