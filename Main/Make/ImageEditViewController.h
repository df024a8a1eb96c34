#pragma once

#include "Kit/Core/SharedBytes.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Net/PictureFile.h"
#include "Main/Make/AddLabelView.h"
#include "Main/Screens/BaseViewController.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Button;
class GestureRecognizer;
class ImageView;
class ProgressHud;
} // namespace kit

namespace mirel {

class EditSegment;
class MadePictureSaver;

// The free editor: any number of text boxes on any picture, still or animated. Boxes are moved,
// stretched, deleted and typed into; the panels give the selected box a text background (white,
// clear, or a colour picked from the picture), a text colour and an outline. "完成" saves the
// picture with its boxes through the made-picture save (a PNG snapshot of the picture view, or
// a GIF with the boxes on every frame) and opens the result screen.
//
// A caller makes the screen, sets `editImage` (and `fromGif`), and pushes it.
class ImageEditViewController : public BaseViewController, public PanGestureSwipDoneDelegate {
public:
    enum Tag : std::int64_t {
        wordBackgroundButtonTag = 1001,
        wordColorButtonTag = 1002,
        addTextBoxButtonTag = 1003,
        wordBackgroundCaptionTag = 1004,
        wordColorCaptionTag = 1005,
        addTextBoxCaptionTag = 1006,
        whiteBackgroundTag = 1007,
        clearBackgroundTag = 1008,
        pickBackgroundTag = 1009,
        pickSwatchTag = 1010,
        outlineCheckBoxTag = 1011,
    };
    static constexpr const char* savingText = "正在保存数据";
    static constexpr double bottomPanelHeight = 76;
    static constexpr double upperPanelHeight = 115;

    bool fromGif = false;     // set by callers; the save looks at the picture's frames instead
    kit::ImagePtr editImage;  // the picture to edit (of GIF bytes, their first frame may do)
    // The picture's bytes when the caller has them (an album picture), shared: GIF bytes of
    // several frames are played a frame at a time at the view's pixels and read one frame at a
    // time by the save, so no frame is kept whole (without them the decoded frames are used).
    kit::SharedBytes editImageData;
    // GIF bytes' frames as a caller already checked them off the main thread
    // (GifFrameReader::checkedLayout): a large file's walk then costs the screen nothing. Without
    // it the screen walks the bytes itself.
    std::optional<std::expected<kit::GifFrameReader::Layout, std::string>> editImageLayout;
    // The picture's file (its bytes with its address), set by a caller that opens the editor for a
    // picture from elsewhere; editImage then only shows first.
    kit::PictureFile pictureFile;

    ImageEditViewController();
    ~ImageEditViewController() override;
    const char* className() const override { return "ImageEditViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Actions.
    void saveClick();
    void selectToolFonctionAction(std::int64_t tag);
    void closeAction();
    void selectWordBackgroundColorAction(std::int64_t tag);
    void segmentAction();
    void drawBounderAction();
    // A tap on the picture at `point` in the picture's coordinates.
    void imageClick(kit::GestureRecognizer& tap);
    void panSwipClick();

    // PanGestureSwipDoneDelegate
    void panGestureSwipDoneWithOriginalLocation(kit::Point original, kit::Point origin, AddLabelView& box) override;
    void deleteClickDone(AddLabelView& box) override;
    void lashenClickDoneWithOriginalLocation(kit::Point original, kit::Point current, AddLabelView& box) override;
    void tapClickDone(AddLabelView& box) override;

    // State, for the panels and for tests.
    bool isDraw() const { return m_isDraw; }
    bool isFlag() const { return m_isFlag; }
    std::int32_t selectTopIndex() const { return m_selectTopIndex; }
    const std::shared_ptr<AddLabelView>& selectAddLabelView() const { return m_selectAddLabelView; }
    const std::vector<std::shared_ptr<AddLabelView>>& addWordLabelMutableArray() const { return m_addWordLabelMutableArray; }
    const std::shared_ptr<kit::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<kit::View>& toolPanelView() const { return m_toolPanelView; }
    const std::shared_ptr<kit::View>& toolTopPanelView() const { return m_toolTopPanelView; }
    const std::shared_ptr<kit::View>& wordBgToolPanelView() const { return m_wordBgToolPanelView; }
    const std::shared_ptr<kit::View>& wordColorToolPanelView() const { return m_wordColorToolPanelView; }
    const std::shared_ptr<kit::ImageView>& selectImgView() const { return m_selectImgView; }
    const std::shared_ptr<kit::ImageView>& selectFlagImgView() const { return m_selectFlagImgView; }
    const std::shared_ptr<EditSegment>& editSegment() const { return m_editSegment; }
    const std::shared_ptr<kit::Button>& saveButton() const { return m_saveButton; }
    bool isSaving() const;
    // The picture is an animation played and saved from its GIF bytes.
    bool playsFromBytes() const { return m_playsFromBytes; }
    // A view of the screen by its tag (panel buttons, swatches, the outline check box).
    std::shared_ptr<kit::View> taggedView(std::int64_t tag) const;

private:
    void initNavView();
    void initViews();
    void initEditViews();
    void initToolPanelView();
    void initToolTopPanelView();
    void initWordBgToolPanelView();
    void initWordColorToolPanelView();
    std::shared_ptr<AddLabelView> makeBox();
    void updateAddWordLabelMutableArray();
    void moveCheckMarkUnder(std::int64_t tag);
    void showMarkerOver(std::int64_t tag);
    std::vector<std::shared_ptr<AddLabelView>> boxesOnPicture() const;
    void showBorders();
    std::shared_ptr<kit::Button> button(std::int64_t tag) const;

    std::shared_ptr<kit::View> m_toolPanelView;
    std::shared_ptr<kit::View> m_toolTopPanelView;
    std::shared_ptr<kit::View> m_wordBgToolPanelView;
    std::shared_ptr<kit::View> m_wordColorToolPanelView;
    std::shared_ptr<kit::ImageView> m_selectImgView;
    std::shared_ptr<kit::ImageView> m_imageView;
    std::shared_ptr<kit::ImageView> m_selectFlagImgView;
    bool m_isDraw = false;
    bool m_isFlag = false;
    std::int32_t m_selectTopIndex = 0;
    std::shared_ptr<AddLabelView> m_selectAddLabelView;
    std::shared_ptr<EditSegment> m_editSegment;
    std::vector<std::shared_ptr<AddLabelView>> m_addWordLabelMutableArray;

    std::shared_ptr<kit::Button> m_saveButton;
    std::shared_ptr<kit::ProgressHud> m_savingHud;
    std::shared_ptr<MadePictureSaver> m_saver;
    bool m_playsFromBytes = false;
    int m_framePixelWidth = 0, m_framePixelHeight = 0;
};

// The screen that goes with the editor; nothing opens it (the result screen shows a save).
class ImageEditFinishViewController : public BaseViewController {
public:
    const char* className() const override { return "ImageEditFinishViewController"; }
    kit::ImagePtr image;
};

} // namespace mirel
