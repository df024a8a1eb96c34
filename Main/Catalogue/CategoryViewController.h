#pragma once

#include "Main/Catalogue/CategoryCoverCollectionView.h"
#include "Main/Model/CategoryPageModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Network/ServerReply.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/PagedLoad.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace mirel {

// The categories screen ("分类"): every category of the catalogue with its labels as tiles,
// loaded whole at open and again on a pull-down. A failed or empty reply leaves the categories
// already shown. Each load is a generation of its own: a reply, or a step it queued, that
// belongs to an earlier load changes nothing.
class CategoryViewController : public BaseViewController {
public:
    const char* className() const override { return "CategoryViewController"; }

    void viewDidLoad() override;
    void backAction() override;

    void loadCategoryData();
    void reLoadCoverData();

    const ModelList<CategoryPageModel>& coverArrs() const { return m_coverArrs; }
    const std::shared_ptr<CategoryCoverCollectionView>& coverCollectionView() const { return m_coverCollectionView; }

private:
    void initSubviews();
    void handleCategories(PagedLoad::Token generation, const std::optional<ModelList<CategoryPageModel>>& list, const ReplyResult& result);

    ModelList<CategoryPageModel> m_coverArrs;
    std::shared_ptr<CategoryCoverCollectionView> m_coverCollectionView;
    PagedLoad m_load; // one page only: the token of the newest load
};

} // namespace mirel
