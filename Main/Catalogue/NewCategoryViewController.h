#pragma once

#include "Main/Catalogue/NewTemplateCollectionView.h"
#include "Main/Model/AnnounceModel.h"
#include "Main/Model/CategoryTemplateModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Network/ServerReply.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/PagedLoad.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace mirel {

// The newest templates ("最新模板"): the server's latest updates with its announcement, loaded
// whole at open and again on a pull-down. A failed or empty reply leaves what is shown. Each
// load is a generation of its own: a reply, or a step it queued, that belongs to an earlier
// load changes nothing.
class NewCategoryViewController : public BaseViewController {
public:
    const char* className() const override { return "NewCategoryViewController"; }

    void viewDidLoad() override;
    void backAction() override;

    void loadNewTemplateData();
    void reloadNewTempateData();

    const ModelList<CategoryTemplateModel>& templateArrs() const { return m_templateArrs; }
    const std::shared_ptr<AnnounceModel>& announceModel() const { return m_announceModel; }
    const std::shared_ptr<NewTemplateCollectionView>& newTemplateCollectionView() const { return m_newTemplateCollectionView; }

private:
    void initSubviews();
    void handleNews(PagedLoad::Token generation, const std::optional<ModelList<CategoryTemplateModel>>& list, const ReplyResult& result);

    ModelList<CategoryTemplateModel> m_templateArrs;
    std::shared_ptr<AnnounceModel> m_announceModel;
    std::shared_ptr<NewTemplateCollectionView> m_newTemplateCollectionView;
    PagedLoad m_load; // one page only: the token of the newest load
};

} // namespace mirel
