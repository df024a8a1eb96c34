#pragma once

#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Model/FeedBackModel.h"
#include "Main/Screens/BaseTableView.h"

#include <memory>
#include <optional>

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// One message as a bubble: the user's on the right, the developers' on the left beside the app's
// icon, the time above; a message without text shows its picture instead of a bubble.
class FeedBackTableViewCell : public kit::TableViewCell {
public:
    FeedBackTableViewCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    const char* className() const override { return "FeedBackTableViewCell"; }

    const std::shared_ptr<FeedBackModel>& feedModel() const { return m_feedModel; }
    void setFeedModel(std::shared_ptr<FeedBackModel> model);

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
// per message of `dataList` (FeedBackModel values).
class FeedBackTableView : public BaseTableView {
public:
    static constexpr const char* cellIdentifier = "abloutTableViewCell";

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
};

} // namespace mirel
