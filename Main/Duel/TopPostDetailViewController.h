#pragma once

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Model/TopPostDetailCommentModel.h"
#include "Main/Screens/BaseTableView.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/PagedLoad.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mirel {

// The side room of the announcement's speech bubble: 45 points on the small phones, else 55.
double pinnedBubbleMargin();
// The row of an announcement line: a text row as high as its text wrapped in the bubble plus
// 95; a picture row 175, its picture fitted into a 120.5-point box like a thread's.
double pinnedRowHeight(const TopPostDetailCommentModel& row, double screenWidth);

// One line of the announcement: the time on top, the author's avatar and name, then its text as
// a green speech bubble, or one of its pictures.
class TopPostDetailTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "topPostDetailTableViewCellId";
    static constexpr double pictureBox = 120.5;

    TopPostDetailTableViewCell();
    const char* className() const override { return "TopPostDetailTableViewCell"; }

    const std::shared_ptr<TopPostDetailCommentModel>& topPostDetailCommentModel() const { return m_model; }
    void setTopPostDetailCommentModel(std::shared_ptr<TopPostDetailCommentModel> model);
    void layoutSubviews() override;

    const std::shared_ptr<kit::View>& commentBackView() const { return m_commentBackView; }
    const std::shared_ptr<kit::ImageView>& postGifView() const { return m_postGifView; }
    const std::shared_ptr<kit::Label>& commentLabel() const { return m_commentLabel; }

private:
    void fitPicture();

    std::shared_ptr<TopPostDetailCommentModel> m_model;
    std::shared_ptr<kit::View> m_commentBackView;
    std::shared_ptr<kit::ImageView> m_avatarImageView;
    std::shared_ptr<kit::Label> m_nameLabel;
    std::shared_ptr<kit::Label> m_postTimeLabel;
    std::shared_ptr<kit::Label> m_commentLabel;
    std::shared_ptr<kit::ImageView> m_postGifView;
    std::shared_ptr<kit::View> m_timeBgView;
    std::shared_ptr<kit::ImageView> m_commentImage;
    std::string m_avatarUrl;
    std::string m_pictureUrl;
};

// The announcement's lines, one row each, without paging.
class TopPostDetailTableView : public BaseTableView {
public:
    TopPostDetailTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "TopPostDetailTableView"; }

    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t) override { return 0.1; }
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t) override { return 0.1; }
};

// The page of one pinned announcement of the community: its title in the navigation bar (with
// an expander that drops the whole title down when it is too long for the bar), and the
// announcement as a chat: its text as a bubble beside the author, then each picture. A pull at
// either end reads it again; a newer read makes every earlier answer stale.
class TopPostDetailViewController : public BaseViewController {
public:
    static constexpr const char* serverErrorText = "抱歉，服务器出错啦!";

    TopPostDetailViewController(std::int64_t topPostModelId, std::string topPostModelTitle);
    ~TopPostDetailViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void titleShowButtonClick();
    void getNewTopPostDetailDataWithTopPostModelId(std::int64_t id);

    std::int64_t topPostModelId() const { return m_topPostModelId; }
    const std::shared_ptr<TopPostDetailTableView>& topTableView() const { return m_topTableView; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titlelabel; }
    const std::shared_ptr<kit::Button>& titleShowButton() const { return m_titleShowButton; }
    const std::shared_ptr<kit::View>& detailTitleLabelBackView() const { return m_detailTitleLabelBackView; }

private:
    void initViews();
    void initNavView();
    void reloadTopPost();

    std::int64_t m_topPostModelId = 0;
    std::string m_topPostModelTitle;
    std::shared_ptr<TopPostDetailTableView> m_topTableView;
    std::shared_ptr<kit::Label> m_titlelabel;
    std::shared_ptr<kit::Button> m_titleShowButton;
    std::shared_ptr<kit::View> m_detailTitleLabelBackView;
    PagedLoad m_load;
};

} // namespace mirel
