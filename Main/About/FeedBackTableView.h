#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Model/FeedBackModel.h"
#include "Main/Screens/BaseTableView.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// One message as a bubble: the user's on the right, the developers' on the left beside the app's
// icon, the time above; a message without text shows its picture instead of a bubble. The list
// hands the cell its picture (setPicture), decoded elsewhere; laying out decodes nothing.
class FeedBackTableViewCell : public kit::TableViewCell {
public:
    // The pictures the conversation draws, named once (the page reads them ahead by these names).
    static constexpr const char* developerAvatarPicture = "icon.png";
    static constexpr const char* developerBubblePicture = "duihuak.png";
    static constexpr const char* userBubblePicture = "duihuak_bai.png";
    static constexpr const char* contactArrowPicture = "next.png";

    FeedBackTableViewCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    const char* className() const override { return "FeedBackTableViewCell"; }

    const std::shared_ptr<FeedBackModel>& feedModel() const { return m_feedModel; }
    void setFeedModel(std::shared_ptr<FeedBackModel> model);
    // The picture of the message shown, or null while it loads (or when it cannot be shown).
    void setPicture(kit::ImagePtr picture);

    const std::shared_ptr<kit::Label>& postTimeLabel() const { return m_postTimeLabel; }
    const std::shared_ptr<kit::ImageView>& avatarImageView() const { return m_avatarImageView; }
    const std::shared_ptr<kit::View>& commentBackView() const { return m_commentBackView; }
    const std::shared_ptr<kit::Label>& commentLabel() const { return m_commentLabel; }
    const std::shared_ptr<kit::ImageView>& commentImage() const { return m_commentImage; }
    const std::shared_ptr<kit::ImageView>& postView() const { return m_postView; }

    void layoutSubviews() override;

private:
    void initSubViews();

    std::shared_ptr<FeedBackModel> m_feedModel;
    std::shared_ptr<kit::Label> m_postTimeLabel;
    std::shared_ptr<kit::ImageView> m_avatarImageView;
    std::shared_ptr<kit::View> m_commentBackView;
    std::shared_ptr<kit::Label> m_commentLabel;
    std::shared_ptr<kit::ImageView> m_commentImage;
    std::shared_ptr<kit::ImageView> m_postView;
};

// The conversation list: a header row "联系方式" that opens the contact form, then one bubble row
// per message of `dataList` (FeedBackModel values). A message's picture is read and decoded once,
// on a worker, at the size its cell shows it, and kept for the list's life; the rows showing it
// get it when it arrives.
class FeedBackTableView : public BaseTableView {
public:
    static constexpr const char* cellIdentifier = "abloutTableViewCell";
    // The side of a message's picture, in points.
    static constexpr double pictureSide = 120;

    FeedBackTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "FeedBackTableView"; }

    // The row height of a message, and the width its text wraps at.
    static double rowHeight(const FeedBackModel& model);
    static double widthLimit(const FeedBackModel& model);
    static double wrapWidth(const FeedBackModel& model);

    void tapclick();

    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t) override { return 40; }
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView&, std::size_t) override;
    void didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {}

    // The decoded picture of a message when it has arrived (null while it loads or when it cannot
    // be shown); the first ask starts its load.
    kit::ImagePtr picture(const std::string& picId);
    // How many pictures have been asked of the feedback client (each once).
    std::size_t pictureLoadCount() const { return m_pictureLoads; }

private:
    void pictureArrived(std::string picId, kit::ImagePtr picture);

    std::unordered_map<std::string, kit::ImagePtr> m_pictures; // arrived, damaged ones as null
    std::unordered_set<std::string> m_picturesLoading;
    std::size_t m_pictureLoads = 0;
};

} // namespace mirel
