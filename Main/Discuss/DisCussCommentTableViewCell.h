#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Model/DisCussPicCommentModel.h"

#include <memory>
#include <string>

namespace mirel {

class DisCussCommentTableViewCell;

// What a picture line's gestures ask of the page.
class DisCussCommentTableViewCellPostImageClickDelegate {
public:
    virtual ~DisCussCommentTableViewCellPostImageClickDelegate() = default;
    virtual void postImageTapClick(DisCussCommentTableViewCell& cell) = 0;
    // The arrived picture, no data, its key, the cell.
    virtual void sendButtonDone(const kit::ImagePtr& image, const std::string& imageData, const std::string& imageUrl,
        DisCussCommentTableViewCell& cell) = 0;
    virtual void collectButtonDone(const kit::ImagePtr& image, DisCussCommentTableViewCell& cell) = 0;
    virtual void longPressClick(DisCussCommentTableViewCell& cell) = 0;
};

// A picture line of the discussion page: the picture fitted into a 120-point square at (63, 5),
// and the send and collect buttons that a tap shows. The picture loads through the kit's loader;
// a reused cell's earlier load is cancelled, and a completion lands only in the line it was
// asked for. Once the picture has arrived its key is worked out on the worker pool and kept on
// the line. Send, collect and the collect state need that arrived picture and its key; the
// collect state is read from the favourites each time the cell is given a line and when that
// line's key is ready, so a reused cell never shows its last line's state. A cell without a line
// ignores every gesture.
class DisCussCommentTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "disCussCommentTableViewCellId";
    static constexpr double kPictureSide = 120;

    DisCussCommentTableViewCell(kit::TableViewCellStyle style, std::string identifier);
    const char* className() const override { return "DisCussCommentTableViewCell"; }

    void setDisCussComModel(std::shared_ptr<DisCussPicCommentModel> model);
    const std::shared_ptr<DisCussPicCommentModel>& disCussComModel() const { return m_model; }
    void setCommentTableViewCellDelegate(std::weak_ptr<DisCussCommentTableViewCellPostImageClickDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    const std::shared_ptr<kit::Button>& collectionButton() const { return m_collectionButton; }
    const std::shared_ptr<kit::Button>& senderButton() const { return m_senderButton; }
    const std::shared_ptr<kit::ImageView>& postImageview() const { return m_postImageview; }
    // The picture once it has arrived for the line shown; none while loading or after a failure.
    const kit::ImagePtr& picture() const { return m_picture; }

    // The gestures and buttons, as a finger would run them.
    void tapClick();
    void sendAction();
    void collectionAction();
    void longPressClick();

    // The collect button from the favourites, by the picture's key: enabled only for an arrived
    // picture that is not yet a favourite.
    void refreshCollectButton();

    // The frame a picture of `size` points takes: within the 120-point square, at (63, 5).
    static kit::Rect fittedFrame(kit::Size size);

    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    void loadPicture();
    void pictureArrived(const std::shared_ptr<DisCussPicCommentModel>& line, const std::string& address, kit::ImagePtr image);
    void setCollected(bool collected);

    std::shared_ptr<kit::Button> m_collectionButton;
    std::shared_ptr<kit::Button> m_senderButton;
    std::shared_ptr<kit::ImageView> m_postImageview;
    std::shared_ptr<DisCussPicCommentModel> m_model;
    std::weak_ptr<DisCussCommentTableViewCellPostImageClickDelegate> m_delegate;
    kit::ImagePtr m_picture;
};

} // namespace mirel
