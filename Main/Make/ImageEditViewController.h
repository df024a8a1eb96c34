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
// A caller makes the screen, sets `pictureFile` (the picture's file: what is edited and saved)
// and may set `editImage` to show first, and pushes it. The file is read at the size the editor
// shows it: a still's one frame at the picture view's pixels (ImageDecoder::decodeForView), a GIF
// of several frames kept as its bytes, played and saved from them a frame at a time (no frame is
// kept whole). Without a file, `editImage` (and `fromGif`) is what is edited.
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

    // Said when a picture's file cannot be opened (damaged, or declaring more than a frame may
    // cost): the album pick says it and opens no editor; an editor given such a file says it
    // and saves nothing.
    static constexpr const char* unreadablePictureText = "这张图片无法打开，请换一张";

    bool fromGif = false;     // set by callers; the save looks at the picture's frames instead
    kit::ImagePtr editImage;  // without a file, the picture to edit; with one, only shown first
    // The picture's file. When set it is what the editor opens and saves, whatever editImage is.
    kit::PictureFile pictureFile;

    // What the editor reads of a picture's file before it shows it: its first frame made at most
    // `viewPixels` a side (decodeForView: measured first, one frame's limits), keeping the file's
    // size in points at `screenScale`; and for a GIF of several frames its layout, checked for
    // reading one frame at a time (kit::limitsFrameByFrame), so the editor plays
    // and saves the bytes. An error for a file that cannot be opened so. Runs on any thread.
    struct OpenedPicture {
        kit::ImagePtr shown;
        std::optional<kit::GifFrameReader::Layout> animation;
    };
    static std::expected<OpenedPicture, std::string> openPictureFile(const kit::PictureFile& file, double screenScale, double viewPixels);
    // The side, in pixels, that the editor's picture view shows a picture within on this screen
    // (the larger side of the area above the panels): openPictureFile's `viewPixels`.
    static double pictureViewPixels();
    // pictureFile as a caller already opened it off the main thread (the album pick, which
    // measures the file before it opens an editor): the editor then reads nothing itself.
    std::optional<OpenedPicture> openedPicture;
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
    // The picture's file is being read on a worker ("完成" waits for it).
    bool isOpeningFile() const { return m_openingFile; }
    // The picture's file could not be opened: nothing is saved.
    bool fileRefused() const { return m_fileRefused; }
    // A view of the screen by its tag (panel buttons, swatches, the outline check box).
    std::shared_ptr<kit::View> taggedView(std::int64_t tag) const;

private:
    void initNavView();
    void initViews();
    // Fits the picture view to a picture of `picture` points in the area above the panels.
    void placePicture(kit::Size picture);
    // Reads pictureFile on a worker, then takes it (or refuses it) on the main thread.
    void openFileOnWorker();
    void takeOpenedPicture(OpenedPicture opened);
    void refuseFile(const std::string& why);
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
    bool m_openingFile = false;
    bool m_fileRefused = false;
    // A picture read from the file: the view's still, or an animation's bytes to play and save.
    bool m_fromFile = false;
    std::shared_ptr<kit::ProgressHud> m_openingHud;
    int m_framePixelWidth = 0, m_framePixelHeight = 0;
};

// The screen that goes with the editor; nothing opens it (the result screen shows a save).
class ImageEditFinishViewController : public BaseViewController {
public:
    const char* className() const override { return "ImageEditFinishViewController"; }
    kit::ImagePtr image;
};

} // namespace mirel
