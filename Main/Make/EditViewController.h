#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/SharedBytes.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Lists/TableViewDelegate.h"
#include "Kit/UI/Text/TextField.h"
#include "Main/Screens/BaseViewController.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Button;
class ImageView;
class Label;
class TableView;
struct ImageDownloadResult;
} // namespace kit

namespace mirel {

class MadePictureSaver;
class TemplateModel;

// The caption maker: the template picture centred in a square at the top with the caption drawn
// in the template's caption rectangle and style, an input bar for the caption, the template's
// suggested captions below it, and for an animated template with a play control a preview
// button. "保存" makes the picture (MadePictureSaver) and opens the result screen.
//
// An animated template is kept as its GIF bytes alone, shared with the download and the save:
// the picture view shows their first frame, made at the view's pixels, and the preview button
// plays them a frame at a time at those pixels (kit::AnimationPlayback); no frame is kept whole.
//
// A template grid makes the screen, sets the inputs below (before the view loads) and pushes it.
class EditViewController : public BaseViewController,
                           public kit::TextFieldDelegate,
                           public kit::TableViewDataSource,
                           public kit::TableViewDelegate {
public:
    static constexpr const char* titleCellIdentifier = "TitleTableViewCellId";
    static constexpr std::int64_t titleCellLabelTag = 123;
    // Shown when "保存" is tapped for a template whose picture never arrived.
    static constexpr const char* templateMissingMessage = "模板加载失败";
    // The longest side, in pixels, of an animated template's screen the maker takes. A save
    // reads, composes and encodes every frame at this size (the encoder a few frames at once),
    // so a few bytes declaring a larger screen would cost the save (and the album) whatever they
    // declare. Chat templates are a few hundred pixels a side (the catalogue's are 240 and 400,
    // clips 480); twice the largest still fits, and one frame at the bound is 4 MiB. A template
    // over it is refused when it arrives, as one that never came.
    static constexpr int maxTemplateSide = 1024;

    // Inputs, copied from the tapped template.
    kit::ImagePtr duelingImage;             // the grid cell's picture; kept, not shown
    std::string duelingImageTitle;          // navigation title; logged with the save
    kit::Json titleLabelRectArray;          // caption rectangle [x1, y1, x2, y2] in template pixels
    std::vector<std::string> titleTextArray; // suggested captions
    std::string imageUrlStr;                // template picture's path on the picture host
    std::string text;                       // default caption
    std::int64_t templateId = 0;
    std::int32_t style = 0;                 // caption style 0..3
    bool is_gif = false;
    bool playTag = false;

    // Sets the ten inputs from a template, as every template grid does on a tap.
    void setTemplate(const TemplateModel& model, kit::ImagePtr cellPicture);

    EditViewController();
    ~EditViewController() override;
    const char* className() const override { return "EditViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The navigation bar's "保存".
    void saveClick();
    void previewClick();
    // The input bar's clear button: empties the field and keeps the focus there.
    void textViewDelete();
    void keyboardShowNotification(const kit::Notification& notification);
    void keyboardWillHide(const kit::Notification& notification);
    // A change of the caption field's text: the label follows and the size is refitted.
    void textFieldChanged(const kit::Notification& notification);
    // Applies the outline of styles 2 and 3 to `text` on the caption label.
    void textLabelSetFont(const std::string& text);

    // The template download's end, on the main thread (also how tests hand a picture in).
    void downloadDidComplete(const kit::ImageDownloadResult& result);

    // kit::TextFieldDelegate
    bool textFieldShouldReturn(kit::TextField& field) override;
    // kit::TableViewDataSource / kit::TableViewDelegate
    std::size_t numberOfSectionsInTableView(kit::TableView&) override { return 1; }
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;

    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;

    // What the screen holds, for the saving step and for tests.
    const std::shared_ptr<kit::TextField>& inputTextFiled() const { return m_inputTextFiled; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<kit::ImageView>& inputTextBackImageView() const { return m_inputTextBackImageView; }
    const std::shared_ptr<kit::ImageView>& duelImageView() const { return m_duelImageView; }
    const std::shared_ptr<kit::TableView>& titleTableView() const { return m_titleTableView; }
    float fontSize() const { return m_fontSize; }
    const std::shared_ptr<kit::Label>& navTitleLabel() const { return m_navTitleLabel; }
    const std::shared_ptr<kit::ImageView>& hotImagView() const { return m_hotImagView; }
    float heightAndWidthRatio() const { return m_heightAndWidthRatio; }
    const std::shared_ptr<kit::Button>& previewButton() const { return m_previewButton; }
    // The template's bytes as downloaded (shared with the download and the save).
    const kit::SharedBytes& templateBytes() const { return m_templateBytes; }
    // The template's size in points (empty until it arrives).
    kit::Size templateSize() const { return m_templateSize; }
    // The first frame the picture view shows of an animated template (a still one's picture).
    const kit::ImagePtr& stillImage() const { return m_stillImage; }
    // The preview button plays the animation now.
    bool isPlaying() const;
    // The template's download has ended and what it brought is taken or refused.
    bool isPush() const { return m_isPush; }
    const std::shared_ptr<kit::Button>& saveButton() const { return m_saveButton; }
    // The downloaded template picture (none until it arrives); of an animated template played
    // from its bytes, the first frame as the picture view shows it.
    const kit::ImagePtr& templateImage() const { return m_templateImage; }
    // A save is under way: "保存" does nothing until it has ended.
    bool isSaving() const;
    // The caption rectangle as read from the input; none when it is absent or short.
    std::optional<std::array<float, 4>> captionRectangle() const;

private:
    // Whether the maker is the top screen of its navigation stack.
    bool isOnTop() const;
    void initViews();
    // The views, in three parts: the template picture with its caption label; the text bar under
    // it (field, placeholder, clear button); the list of suggested captions with its hot flag.
    void buildPictureView();
    void buildInputBar();
    void buildCaptionList();
    void initNavView();
    void startDownload();
    // The template's GIF bytes, checked on a worker before anything is kept or laid out at
    // their size: their layout walked (GifFrameReader::checkedLayout, within the kit's decode
    // limits), their screen within maxTemplateSide, every block read to its end, and the first
    // frame made at the view's pixels. animatedBytesChecked then takes them, or refuses them
    // as a template that never came.
    void checkAnimatedBytes(kit::SharedBytes bytes);
    // A still template (of any kind of picture): read on a worker at the picture view's pixels
    // (ImageDecoder::decodeForView, measured before it is decoded; or the picture the download
    // already had, made smaller), keeping the file's size in points. stillPictureChecked then takes it,
    // or refuses it as a template that never came.
    void checkStillPicture(kit::SharedBytes bytes, kit::ImagePtr decoded);
    void stillPictureChecked(kit::SharedBytes bytes, kit::Size points, double templateScale, kit::ImagePtr still, const std::string& error);
    // The worker's answer: the screen's size and the first frame, or why the bytes are refused
    // (`still` is then null).
    void animatedBytesChecked(kit::SharedBytes bytes, int width, int height, kit::ImagePtr still, const std::string& error);
    // No template to caption: the failure picture shows, and "保存" says the template is missing.
    void refuseTemplate(const std::string& why);
    // The side of the square the template picture is fitted into, in points.
    double pictureSide() const;
    void placePicture(kit::Size picture);
    void placeCaption();
    void applyLabelFont();
    bool hasPlayControl() const { return is_gif && playTag; }

    std::shared_ptr<kit::TextField> m_inputTextFiled;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<kit::ImageView> m_inputTextBackImageView;
    std::shared_ptr<kit::ImageView> m_duelImageView;
    std::shared_ptr<kit::TableView> m_titleTableView;
    float m_fontSize = 0;
    std::shared_ptr<kit::Label> m_navTitleLabel;
    std::shared_ptr<kit::ImageView> m_hotImagView;
    float m_heightAndWidthRatio = 0;
    std::shared_ptr<kit::Label> m_placeholdLabel;
    std::shared_ptr<kit::Button> m_previewButton;
    kit::SharedBytes m_templateBytes;
    // An animated template played and saved from its GIF bytes (no decoded picture is kept).
    bool m_playsFromBytes = false;
    // The template frame's pixel size (the GIF's screen, or the picture's pixels).
    int m_framePixelWidth = 0, m_framePixelHeight = 0;
    double m_templateScale = 1; // the template's pixels over its points
    kit::Size m_templateSize;
    kit::ImagePtr m_stillImage;
    // The whole picture was asked for after bytes said to be animated turned out another kind.
    bool m_wholeAsked = false;
    // The download has ended and its bytes are being checked on a worker.
    bool m_arriving = false;
    bool m_isPush = false;

    std::shared_ptr<kit::Button> m_saveButton;
    kit::ImagePtr m_templateImage;
    std::shared_ptr<MadePictureSaver> m_saver;
    // Last, so the observations end before anything they touch is destroyed.
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
