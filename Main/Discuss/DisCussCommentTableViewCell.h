#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/Net/PictureFile.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Model/DisCussPicCommentModel.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {
struct ImageDownloadResult;
} // namespace kit

namespace mirel {

class DisCussCommentTableViewCell;

// What a picture line's gestures ask of the page.
class DisCussCommentTableViewCellPostImageClickDelegate {
public:
    virtual ~DisCussCommentTableViewCellPostImageClickDelegate() = default;
    virtual void postImageTapClick(DisCussCommentTableViewCell& cell) = 0;
    // The picture's file (its bytes as they came with its address, never the smaller picture the
    // line shows), its key made from that file, and what the line showed of it (for a
    // thumbnail). The line asked may be shown by another cell by then.
    virtual void sendButtonDone(const kit::PictureFile& file, const std::string& key, const kit::ImagePtr& shown) = 0;
    virtual void collectButtonDone(const kit::PictureFile& file, const std::string& key, const kit::ImagePtr& shown) = 0;
    virtual void longPressClick(DisCussCommentTableViewCell& cell) = 0;
};

// A picture line of the discussion page: the picture fitted into a 120-point square at (63, 5),
// and the send and collect buttons that a tap shows. The picture loads through the kit's loader;
// a reused cell's earlier load is cancelled, and a completion lands only in the line it was
// asked for; a load that fails shows the failure picture. The line shows the picture fitted to
// its square (a GIF over the cell's budget plays from its file a frame at a time) and keeps no
// more than that: not the file's bytes, which for a camera photo are megabytes beside a picture
// of a few hundred kilobytes. Every act takes the picture's FILE, read again when the act is
// taken (ImageDownloader::fetchFile: the image cache's disk store, where the load left it, else
// the network) under the loading sign, and its key, made from the file on the worker pool only
// when an act needs it and kept on the line; "图片加载失败" when it cannot be had. A line whose load
// failed offers no act (it says "图片加载失败"), whether or not the file arrived. The collect state is read
// from the favourites by the line's address (or its key once known) each time the cell is given
// a line, so a list never works a key out to show it and a reused cell never shows its last
// line's state; a collect under way keeps the button disabled. A cell without a line ignores
// every gesture.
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
    // What the line shows once its picture has arrived (maybe a smaller stand-in: only to show);
    // none while loading or after a failure. All the line keeps of its picture.
    const kit::ImagePtr& picture() const { return m_picture; }

    // The gestures and buttons, as a finger would run them.
    void tapClick();
    void sendAction();
    void collectionAction();
    void longPressClick();

    // The collect button from the favourites, by the line's address or its key once known:
    // enabled for a line with a picture that is not a favourite and not being collected.
    void refreshCollectButton();

    // The frame a picture of `size` points takes: within the 120-point square, at (63, 5).
    static kit::Rect fittedFrame(kit::Size size);

    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    void loadPicture();
    void pictureArrived(const std::shared_ptr<DisCussPicCommentModel>& line, const std::string& address, const kit::ImageDownloadResult& result);
    // Runs `act` with the shown line's file (fetched for it), its key and the picture shown (none
    // when it has not arrived); for that line, even when the cell shows another by then.
    // `underWay` is held until the act has run or never will.
    void withFileAndKey(std::function<void(DisCussCommentTableViewCell& cell, const kit::PictureFile& file, const std::string& key,
                            const kit::ImagePtr& shown)> act,
        std::shared_ptr<const void> underWay = nullptr);
    void setCollected(bool collected);

    std::shared_ptr<kit::Button> m_collectionButton;
    std::shared_ptr<kit::Button> m_senderButton;
    std::shared_ptr<kit::ImageView> m_postImageview;
    std::shared_ptr<DisCussPicCommentModel> m_model;
    std::weak_ptr<DisCussCommentTableViewCellPostImageClickDelegate> m_delegate;
    kit::ImagePtr m_picture;
    bool m_pictureFailed = false; // the line's load ended without a picture
};

} // namespace mirel
