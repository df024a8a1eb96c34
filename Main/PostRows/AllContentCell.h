#pragma once

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Model/PostListModel.h"

#include <array>
#include <memory>

namespace kit {
class TableView;
} // namespace kit

namespace mirel {

// The row of every post list (the square's, the essence list, a theme's posts): the kind and
// essence marks before the bold title, one line of text, the theme link, up to four square
// pictures, and the author, time and counts, or an activity banner in place of author and time.
// Setting the post binds it: the texts, their measures and the picture loads are made then, once
// per post, and a layout pass only places the views (measuring the title again only when the
// row's width changes). Every view is set from the new post, so a reused row keeps nothing of its
// earlier post. Pictures load through the picture loader: a new post's addresses cancel the loads
// of the old one, and decoding happens off the main thread.
// The theme link opens the theme's page; selecting the row is the list's business. Row heights
// come from postRowHeight (PostRowLayout.h), which follows the same rule.
class AllContentCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "allContentCell";
    static constexpr std::size_t maxPictures = 4;

    AllContentCell();
    const char* className() const override { return "AllContentCell"; }

    const std::shared_ptr<PostListModel>& postListModel() const { return m_postListModel; }
    void setPostListModel(std::shared_ptr<PostListModel> model);
    // A reused cell of `table` (or a new one) showing `post`: how every post list makes its rows.
    static std::shared_ptr<AllContentCell> dequeue(kit::TableView& table, std::shared_ptr<PostListModel> post);

    void layoutSubviews() override;
    void prepareForReuse() override;

    // The theme link's action: the theme's page.
    void pushThemeVC();

    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<kit::Label>& contentLabel() const { return m_contentLabel; }
    const std::shared_ptr<kit::Button>& themeButton() const { return m_themeButton; }
    const std::shared_ptr<kit::View>& pictureBgView() const { return m_pictureBgView; }
    // The picture views in use, left to right (the others are hidden and hold no load).
    std::vector<std::shared_ptr<kit::ImageView>> shownPictures() const;
    const std::shared_ptr<kit::Label>& nickNameLabel() const { return m_nickNameLabel; }
    const std::shared_ptr<kit::Label>& timeLabel() const { return m_timeLabel; }
    const std::shared_ptr<kit::Label>& picNumLabel() const { return m_picNumLabel; }
    const std::shared_ptr<kit::Label>& commentNumLabel() const { return m_commentNumLabel; }
    const std::shared_ptr<kit::Button>& actTitleBtn() const { return m_actTitleBtn; }
    const std::shared_ptr<kit::Label>& actPeopleLable() const { return m_actPeopleLable; }

private:
    // What binding measured, for layout to place.
    struct Measures {
        double link = 0;     // the theme link's width
        kit::Size name;      // the author's name, one line
        kit::Size time;
        double comments = 0; // the counts' widths
        double pictures = 0;
        double tag = 0;      // the activity tag's width
        double people = 0;
    };

    void initSubviews();
    void bindPost(const PostListModel& post);
    void bindFooter(const PostListModel& post);
    void createPicturesOnBgView();
    void placeFooter(double footerTop);

    std::shared_ptr<PostListModel> m_postListModel;
    Measures m_measures;
    double m_titleHeight = 0;
    double m_measuredTitleWidth = -1; // the row width m_titleHeight was measured for
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<kit::Label> m_contentLabel;
    std::shared_ptr<kit::Button> m_themeButton;
    std::shared_ptr<kit::View> m_pictureBgView;
    std::array<std::shared_ptr<kit::ImageView>, maxPictures> m_pictures;
    std::size_t m_pictureCount = 0;
    // The address each picture view was last asked to load; empty once its load is let go.
    std::array<std::string, maxPictures> m_pictureUrls;
    std::shared_ptr<kit::Label> m_nickNameLabel;
    std::shared_ptr<kit::Label> m_timeLabel;
    std::shared_ptr<kit::ImageView> m_picNumImgView;
    std::shared_ptr<kit::Label> m_picNumLabel;
    std::shared_ptr<kit::ImageView> m_commentNumImgView;
    std::shared_ptr<kit::Label> m_commentNumLabel;
    std::shared_ptr<kit::View> m_topLine;
    std::shared_ptr<kit::View> m_bottomLine;
    std::shared_ptr<kit::ImageView> m_actImageView;
    std::shared_ptr<kit::Button> m_actTitleBtn;
    std::shared_ptr<kit::Label> m_actTitleLable;
    std::shared_ptr<kit::ImageView> m_actRenImageView;
    std::shared_ptr<kit::Label> m_actPeopleLable;
};

} // namespace mirel
