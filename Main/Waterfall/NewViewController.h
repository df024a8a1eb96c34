#pragma once

#include "Main/Model/ModelList.h"
#include "Main/Model/NewPictureModel.h"
#include "Main/Network/ServerReply.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/PagedLoad.h"
#include "Main/Share/QVShareV.h"
#include "Main/Waterfall/NewPictureCollectionView.h"
#include "Main/Waterfall/NewPictureFlowLayout.h"
#include "Main/Waterfall/WaterfallPanel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

class PictureSizeLearner;
class SendPanelView;

// The new-pictures tab, root of the second tab ("新图", titled "大家正在发"): a waterfall of
// the newest pictures people made, paged from "news/" by the last picture's id. Each page's
// picture sizes are learnt (PictureSizeLearner) before the page is shown, so the waterfall is
// laid out once per page at the pictures' true proportions.
//
// A tap on a picture slides up the send panel with the picture: send (the share sheet),
// favourite (the local lists and the photo album) and hide; a scroll of the grid hides it too.
//
// Each page request belongs to a generation: a refresh (cursor 0) starts a new one and drops
// whatever earlier page is still being fetched or measured; while a refresh is out a load-more
// waits, so pages are neither repeated nor skipped.
class NewViewController : public BaseViewController,
                          public NewPictureFlowLayoutDelegate,
                          public NewPictureCollectionViewItemSelectDelegate {
public:
    NewViewController() = default;
    ~NewViewController() override;
    void viewDidLoad() override;

    void loadNewPictureData();
    void loadMorePictureData();

    double heightForItemAtIndexPath(kit::CollectionView&, NewPictureFlowLayout& layout, const kit::IndexPath& indexPath) override;
    void whenPictureSelected(kit::ImagePtr shown, const std::shared_ptr<NewPictureModel>& model) override;
    void longGestureActionWithCell(NewPictureCollectionViewCell& cell) override;

    // The send panel's buttons.
    void sendPictureAction();
    void favoriteAction();
    void sendPictureHideAction();

    std::int64_t lastId() const { return m_lastId; }
    const ModelList<NewPictureModel>& picsArr() const { return m_picsArr; }
    const std::shared_ptr<NewPictureCollectionView>& newPictureCollectionView() const { return m_newPictureCollectionView; }
    const std::shared_ptr<NewPictureFlowLayout>& flowLayout() const { return m_flowLayout; }
    const std::shared_ptr<SendPanelView>& sendView() const;
    // The panel's picture: its path on the picture host, its picture key, and the picture.
    const std::string& sendImageUrl() const;
    const std::string& selectImageNameStr() const;
    const kit::ImagePtr& sendImage() const;
    const QVShareV::Handler& shareHandler() const;

private:
    void initSubviews();
    void getNewPicturesNetWorkRequest(std::int64_t cursor);
    // A page's reply, or the failure of its request.
    void handleResult(std::int64_t cursor, PagedLoad::Token token, const ReplyResult& result);
    void reloadFromPullDown();
    void initSendView();

    std::shared_ptr<NewPictureCollectionView> m_newPictureCollectionView;
    std::shared_ptr<NewPictureFlowLayout> m_flowLayout;
    ModelList<NewPictureModel> m_picsArr;
    std::int64_t m_lastId = 0;
    PagedLoad m_load;
    std::shared_ptr<PictureSizeLearner> m_learner;
    std::shared_ptr<WaterfallPanel> m_panel;
    WaterfallViewerOpener m_viewerOpener;
};

} // namespace mirel
