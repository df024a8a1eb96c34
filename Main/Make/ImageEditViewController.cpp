/*
 * Edits captions over a picture: text boxes sit as subviews of the picture view, two tool panels
 * below change the selected box, and saving merges boxes and picture. The picture is either
 * editImage or a file read on a worker, and a file of several GIF frames is played and saved from
 * its bytes. viewDidLoad builds the save button, then the picture with its first box, then the
 * panels. The panels act on m_selectAddLabelView, which is kept as the last entry of
 * m_addWordLabelMutableArray. Saving hides the boxes' frames, hands a job to m_saver and shows the
 * frames again if nothing was made.
 */
#include "Main/Make/ImageEditViewController.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/AnimationPlayback.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/PanGestureRecognizer.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationItem.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Make/EditSegment.h"
#include "Main/Make/MadePictureSaver.h"
#include "Main/Make/SaveAndShareViewController.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <cstdio>

namespace mirel {

namespace {

kit::Color panelGround() { return rgbaColor(248, 238, 217, 1); }
kit::Color panelLine() { return rgbaColor(236, 220, 185, 1); }
kit::Color captionNormal() { return rgbaColor(120, 118, 116, 1); }
kit::Color captionOpen() { return rgbaColor(191, 151, 64, 1); }

// One row per swatch. The stroke is chosen by the selected box's isBorder: strokeWithOutline when
// it is true, strokeWithoutOutline when it is false.
struct SwatchColours {
    kit::Color text;
    kit::Color strokeWithOutline;
    kit::Color strokeWithoutOutline;
};

// The five text colours of the swatches and the stroke each takes with and without the outline.
const SwatchColours* swatch(std::int32_t index)
{
    // Static, so the pointer handed out stays valid after the call. The row order must match the
    // order of the pictures given to m_editSegment, because the segment's index is used here
    // unchanged. drawBounderAction repeats these strokes in its own code, so a change here has to
    // be made there too.
    static const SwatchColours table[] = {
        {kit::Color::white(), kit::Color::black(), rgbaColor(248, 238, 217, 1)},
        {rgbaColor(53, 53, 53, 1), kit::Color::white(), kit::Color::clear()},
        {rgbaColor(105, 183, 47, 1), kit::Color::white(), kit::Color::clear()},
        {rgbaColor(231, 151, 39, 1), kit::Color::white(), kit::Color::clear()},
        {rgbaColor(219, 0, 0, 1), kit::Color::white(), kit::Color::clear()},
    };
    // The upper bound is the table's last row and has to move with it. An index outside 0..4 gives
    // null, which segmentAction takes as nothing to apply.
    if (index < 0 || index > 4)
        return nullptr;
    return &table[index];
}

} // namespace

// The saver exists from construction on, so isSaving can ask it without a null check, even before
// the view has loaded.
ImageEditViewController::ImageEditViewController()
    : m_saver(std::make_shared<MadePictureSaver>())
{
}

ImageEditViewController::~ImageEditViewController() = default;

bool ImageEditViewController::isSaving() const { return m_saver->isSaving(); }

// Finds a view by tag anywhere under the screen's view, so the tags used here must not clash with
// each other. Before the view is loaded the answer is null instead of a load started by a lookup.
// The cast is there because view() is not const.
std::shared_ptr<kit::View> ImageEditViewController::taggedView(std::int64_t tag) const
{
    return isViewLoaded() ? const_cast<ImageEditViewController*>(this)->view()->viewWithTag(tag) : nullptr;
}

// Null both when nothing carries the tag and when the view that does is not a button.
std::shared_ptr<kit::Button> ImageEditViewController::button(std::int64_t tag) const { return std::dynamic_pointer_cast<kit::Button>(taggedView(tag)); }

void ImageEditViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(rgbaColor(245, 245, 245, 1));
    // Emptied before initViews makes the first box, because makeBox takes a box's cellIndex from
    // the list's size: the first box must get 0.
    m_addWordLabelMutableArray.clear();
    initNavView();
    initViews();
    initEditViews();
}

void ImageEditViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Back from the result screen: the boxes a save left without frames show them again.
    showBorders();
}

// Also called when a save ends with nothing made. Before initViews has run there is no picture
// view, and nothing is done.
void ImageEditViewController::showBorders()
{
    if (!m_imageView)
        return;
    for (const auto& box : boxesOnPicture())
        box->showBorderSide();
}

// The boxes still on the picture, read from its subviews and not from m_addWordLabelMutableArray,
// which also keeps deleted ones. They come in subview order, which tapClickDone changes by
// bringing a box to the front. The result is a list of its own, so a caller may remove boxes from
// the picture while looping over it.
std::vector<std::shared_ptr<AddLabelView>> ImageEditViewController::boxesOnPicture() const
{
    std::vector<std::shared_ptr<AddLabelView>> out;
    if (!m_imageView)
        return out;
    for (const auto& v : m_imageView->subviews())
        if (auto box = std::dynamic_pointer_cast<AddLabelView>(v))
            out.push_back(box);
    return out;
}

void ImageEditViewController::initNavView()
{
    m_saveButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 45, 45});
    m_saveButton->setTitle("完成");
    m_saveButton->titleLabel()->setFont(systemFont(15));
    m_saveButton->setContentHorizontalAlignment(kit::Button::HorizontalAlignment::Right);
    m_saveButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &ImageEditViewController::saveClick));
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(m_saveButton));
}

// Adds a box to the middle of the picture, appends it to the list and selects it. The picture view
// must exist and have its frame, since both the position and imgSize come from it.
std::shared_ptr<AddLabelView> ImageEditViewController::makeBox()
{
    const double w = m_imageView->width(), h = m_imageView->height();
    // The origin centres an area of 148 by 35, and the frame is 25 larger each way, so the extra
    // lies to the right and below. On a 300 by 200 picture the box starts at (76, 82.5) and ends
    // at (249, 142.5).
    auto box = AddLabelView::make({(w - 148) / 2, (h - 35) / 2, 173, 60});
    box->panGestureSwipDoneDelegate = kit::weakFrom(this);
    // A copy of the size, which does not follow the picture view: takeOpenedPicture sets it again
    // when the picture gets its final frame.
    box->imgSize = m_imageView->size();
    m_imageView->addSubview(box);
    // Taken before the push below, so it equals the box's own place in the list.
    box->cellIndex = static_cast<std::int32_t>(m_addWordLabelMutableArray.size());
    // Every box, the first included, keeps its colours, so the panels can show and restore them.
    box->wordLabelBackViewColor = kit::Color::white();
    box->lable()->setBackgroundColor(box->wordLabelBackViewColor);
    box->wordColor = kit::Color::black();
    box->lable()->setTextColor(box->wordColor);
    m_addWordLabelMutableArray.push_back(box);
    // The new box is now both last in the list and selected, the pairing tapClickDone keeps up
    // when another box is tapped.
    m_selectAddLabelView = box;
    return box;
}

namespace {

// The area above the panels that the picture is fitted into, in points.
kit::Size pictureArea()
{
    return {screenWidth(), screenHeight() - topBarsHeight - ImageEditViewController::bottomPanelHeight - ImageEditViewController::upperPanelHeight};
}

} // namespace

// The longer side of the picture area in pixels, the size a file's picture is decoded for. An area
// of 375 by 400 points on a screen of scale 2 gives 800.
double ImageEditViewController::pictureViewPixels()
{
    const kit::Size area = pictureArea();
    return std::max(area.width, area.height) * kit::Screen::main().scale();
}

// Checks and decodes the file without touching the controller, so it can run on a worker while the
// screen is being closed. That is why the screen's scale and the view's pixels come in as
// arguments. The answer is either a picture to show, with the layout too for an animation, or the
// reason for refusing the file.
std::expected<ImageEditViewController::OpenedPicture, std::string> ImageEditViewController::openPictureFile(const kit::PictureFile& file,
    double screenScale, double viewPixels)
{
    if (file.empty())
        return std::unexpected("the picture's file is empty");
    OpenedPicture opened;
    if (file.isGif()) {
        // Every block is walked (the walk follows the file's size, not its frames): the boxes
        // are laid out at the screen's size and the save reads every frame, so a file cut short
        // or declaring frames larger than one may cost is refused here, before anything is made.
        auto layout = kit::GifFrameReader::checkedLayout(file.data(), kit::limitsFrameByFrame(kit::DecodeLimits {}));
        if (!layout)
            return std::unexpected(layout.error());
        // The walk can also return a layout that carries an error of its own; such a file is
        // refused just like one with no layout.
        if (!layout->error.empty())
            return std::unexpected(layout->error);
        // A GIF of a single frame keeps no layout and is treated as a still from here on.
        if (layout->frames.size() > 1)
            opened.animation = std::move(*layout);
    }
    // Done for animations too: their picture shows until playback starts, and stays if playback
    // cannot be opened.
    auto shown = kit::ImageDecoder::decodeForView(file.data(), screenScale, viewPixels, kit::ImageDecoder::Fit::Inside);
    if (!shown)
        return std::unexpected(shown.error());
    opened.shown = std::move(*shown);
    return opened;
}

// Fits a size in points into the picture area and centres it. In an area of 375 by 400, a 400 by
// 300 picture is scaled by 0.9375 to 375 by 281.25, a 100 by 50 one is enlarged 3.75 times to 375
// by 187.5, and a 300 by 100 one would grow 1.25 times but is held at 1. A side of exactly 200
// still counts as small. An empty size leaves the view filling the area.
void ImageEditViewController::placePicture(kit::Size picture)
{
    const double SW = pictureArea().width, A = pictureArea().height;
    m_imageView->setFrame({0, 0, SW, A});
    if (picture.width > 0 && picture.height > 0) {
        double s = std::min(SW / picture.width, A / picture.height);
        // A large picture is only ever reduced; a small one is enlarged to fit.
        if (picture.width > 200 || picture.height > 200)
            s = std::min(s, 1.0);
        const double w = picture.width * s, h = picture.height * s;
        m_imageView->setFrame({(SW - w) / 2, (A - h) / 2, w, h});
    }
}

void ImageEditViewController::initViews()
{
    const kit::Size area = pictureArea();
    m_imageView = std::make_shared<kit::ImageView>(kit::Rect {{0, 0}, area});
    m_imageView->setImage(editImage);
    if (!pictureFile.empty() && !editImage) {
        // Nothing to show until the file is read: the view takes the size its header declares,
        // upright as the picture will show.
        const auto declared = kit::ImageDecoder::uprightPixelSize(pictureFile.data());
        // The header gives pixels while frames are in points, hence the division. This frame is
        // provisional: takeOpenedPicture places the picture again from the decoded image, and a
        // header that gives no size leaves the whole area for now.
        const double scale = kit::Screen::main().scale();
        placePicture(declared ? kit::Size {declared->width / scale, declared->height / scale} : area);
    } else {
        placePicture(editImage ? editImage->size() : area);
    }
    // saveClick lays the captions of an animation out at this pixel size. With a file,
    // takeOpenedPicture replaces these values.
    if (editImage) {
        m_framePixelWidth = editImage->pixelWidth();
        m_framePixelHeight = editImage->pixelHeight();
    }
    m_imageView->setUserInteractionEnabled(true);
    m_imageView->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeak(this, &ImageEditViewController::imageClick)));
    m_imageView->addGestureRecognizer(std::make_shared<kit::PanGestureRecognizer>(kit::bindWeakDroppingArgs(this, &ImageEditViewController::panSwipClick)));
    view()->addSubview(m_imageView);

    // Made before the file is taken, so there is a box to type in while the worker reads.
    // takeOpenedPicture then fits it to the picture's final frame.
    makeBox();
    if (pictureFile.empty())
        return;
    // A picture already opened by whoever made this screen is used at once, with no worker. The
    // exchange empties the member first, so the picture is moved out once and is not held here a
    // second time.
    if (openedPicture)
        takeOpenedPicture(*std::exchange(openedPicture, std::nullopt));
    else
        openFileOnWorker();
}

// Reads pictureFile off the main thread and comes back to it with either a picture or a refusal.
// The screen can be used meanwhile, except that saveClick does nothing while m_openingFile is set.
void ImageEditViewController::openFileOnWorker()
{
    m_openingFile = true;
    m_openingHud = kit::ProgressHud::showOn(*view(), true);
    // Read here, on the main thread, and passed by value, so the worker asks nothing of the screen
    // or the views.
    const double scale = kit::Screen::main().scale(), side = pictureViewPixels();
    // The block holds its own PictureFile value and only a weak reference to the controller, so a
    // slow read does not keep a closed screen alive.
    kit::dispatchGlobalAsync(kit::QueuePriority::High, [weak = kit::weakFrom(this), file = pictureFile, scale, side] {
        // Held through a shared pointer so that the main thread's block receives the decoded
        // result without a copy of it.
        auto opened = std::make_shared<std::expected<OpenedPicture, std::string>>(openPictureFile(file, scale, side));
        kit::dispatchMainAsync([weak, opened] {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared for both outcomes, before either is handled. After a refusal it is
            // m_fileRefused that stops a save, and with a message this time.
            self->m_openingFile = false;
            if (self->m_openingHud) {
                self->m_openingHud->hide(false);
                self->m_openingHud.reset();
            }
            if (*opened)
                self->takeOpenedPicture(std::move(**opened));
            else
                self->refuseFile(opened->error());
        });
    });
}

// The reason goes to stderr and the user sees a fixed text. The flag is not cleared again in this
// code, so every later tap on the save button repeats the message instead of saving.
void ImageEditViewController::refuseFile(const std::string& why)
{
    std::fprintf(stderr, "mirel: the picture cannot be edited: %s\n", why.c_str());
    m_fileRefused = true;
    UIUtilTool::showHUD(unreadablePictureText, 1.5, *view());
}

// Puts the opened picture on the screen, whether it came ready with the screen or from the worker.
// The picture is placed before the boxes are moved, because their limits are read from the picture
// view's new frame.
void ImageEditViewController::takeOpenedPicture(OpenedPicture opened)
{
    const kit::ImagePtr& shown = opened.shown;
    // From now on a save uses what was read from the file and ignores editImage.
    m_fromFile = true;
    m_imageView->setImage(shown);
    placePicture(shown->size());
    // Boxes made while the file was read follow the picture's own frame.
    for (const auto& box : boxesOnPicture()) {
        box->imgSize = m_imageView->size();
        // The same limits as at the end of a drag. The two points are not used there, so the box's
        // own origin stands in for both.
        panGestureSwipDoneWithOriginalLocation(box->frame().origin, box->frame().origin, *box);
    }
    // Holds for a still, and for an animation whose playback fails below; only a playback that
    // opens replaces it with the GIF's screen size.
    m_framePixelWidth = shown->pixelWidth();
    m_framePixelHeight = shown->pixelHeight();
    if (!opened.animation)
        return;
    // Played from the bytes, a frame at a time at the view's pixels; the first frame shows until
    // the playback's first frame is ready. The boxes are laid out at the screen's size, and the
    // save reads every frame from the same bytes.
    const kit::GifFrameReader::Layout& layout = *opened.animation;
    const double screenScale = kit::Screen::main().scale();
    kit::AnimationPlayback::Options options;
    // Keeps the animation the same size in points as the still. If an 800 pixel wide GIF was
    // decoded to 400 pixels at scale 1, the scale becomes 1 * 800 / 400 = 2, and 800 / 2 is the
    // still's 400 points. The max keeps a zero width from dividing.
    options.scale = shown->scale() * layout.width / std::max(1, shown->pixelWidth());
    options.loopCount = 0;
    // The same limits openPictureFile checked the layout against.
    options.limits = kit::limitsFrameByFrame(kit::DecodeLimits {});
    // The target size is the picture view's frame in pixels, so this has to come after
    // placePicture.
    auto playback = kit::AnimationPlayback::open(pictureFile.bytes, {m_imageView->width() * screenScale, m_imageView->height() * screenScale}, options);
    if (!playback) {
        // Shown and saved as the still it shows.
        std::fprintf(stderr, "mirel: the picture's animation cannot play: %s\n", playback.error().c_str());
        return;
    }
    m_imageView->setPlayback(std::move(*playback));
    // Set only once the playback is in place. It makes saveClick hand over the file's bytes
    // instead of a drawn picture, and the frame size must then be the GIF's screen, as set below.
    m_playsFromBytes = true;
    m_framePixelWidth = layout.width;
    m_framePixelHeight = layout.height;
}

void ImageEditViewController::initEditViews()
{
    initToolPanelView();
    initToolTopPanelView();
}

void ImageEditViewController::initToolPanelView()
{
    const double SW = screenWidth(), SH = screenHeight();
    m_toolPanelView = std::make_shared<kit::View>(kit::Rect {0, SH - 140, SW, bottomPanelHeight});
    m_toolPanelView->setBackgroundColor(panelGround());
    auto line = std::make_shared<kit::View>(kit::Rect {0, 0, SW, 1});
    line->setBackgroundColor(panelLine());
    m_toolPanelView->addSubview(line);
    view()->addSubview(m_toolPanelView);

    struct Item {
        std::int64_t tag;
        const char* icon; // none: a white square
        double iconWidth, iconHeight;
        const char* caption;
        std::int64_t captionTag;
    };
    const Item items[] = {
        {wordBackgroundButtonTag, nullptr, 30, 30, "文字背景色", wordBackgroundCaptionTag},
        {wordColorButtonTag, "color-t.png", 30, 30, "字体颜色", wordColorCaptionTag},
        {addTextBoxButtonTag, "add-t.png", 34, 33, "增加文本框", addTextBoxCaptionTag},
    };
    // The three icons start 108 points apart, and the last is 34 wide, so the row spans 2 * 108 +
    // 34 = 250. On a screen 375 wide they start at 62.5, 170.5 and 278.5, and the last ends at
    // 312.5.
    const double x0 = (SW - 250) / 2;
    // One value for all three buttons, so the captions share a line although the third icon is 33
    // points high and not 30.
    double firstIconBottom = 13 + 30;
    for (std::size_t k = 0; k < 3; ++k) {
        const Item& item = items[k];
        const double captionWidth = UIUtilTool::calculationTextSizeWithFont(systemFont(14), std::string(item.caption)).width;
        // The button is as wide as its caption and centred on a 30 point icon. For a caption 70
        // wide it starts 20 points left of the icon's place, and the icon is then set 20 points
        // in.
        auto b = std::make_shared<kit::Button>(kit::Rect {x0 + 108.0 * static_cast<double>(k) - (captionWidth - 30) / 2, 0, captionWidth, bottomPanelHeight});
        b->setTag(item.tag);
        auto icon = std::make_shared<kit::ImageView>(kit::Rect {(captionWidth - 30) / 2, 13, item.iconWidth, item.iconHeight});
        icon->setCornerRadius(3);
        icon->setClipsToBounds(true);
        if (item.icon)
            icon->setImage(kit::Image::named(item.icon));
        else
            icon->setBackgroundColor(kit::Color::white());
        b->addSubview(icon);
        auto caption = std::make_shared<kit::Label>(kit::Rect {0, firstIconBottom + 10, captionWidth, 16});
        caption->setTag(item.captionTag);
        caption->setText(item.caption);
        caption->setFont(systemFont(14));
        caption->setTextColor(captionNormal());
        caption->setTextAlignment(kit::TextAlignment::Center);
        b->addSubview(caption);
        b->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &ImageEditViewController::selectToolFonctionAction, item.tag));
        m_toolPanelView->addSubview(b);
    }
    // Added after the buttons so it is drawn over them. It is 4 points wider than a 30 point icon,
    // and showMarkerOver moves it sideways only.
    m_selectImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 10, 34, 34});
    m_selectImgView->setImage(kit::Image::named("xuanzhong.png"));
    m_selectImgView->setHidden(true);
    m_toolPanelView->addSubview(m_selectImgView);
}

void ImageEditViewController::initToolTopPanelView()
{
    const double SW = screenWidth(), SH = screenHeight();
    m_toolTopPanelView = std::make_shared<kit::View>(kit::Rect {0, SH - 255, SW, upperPanelHeight});
    m_toolTopPanelView->setBackgroundColor(panelGround());
    m_toolTopPanelView->setHidden(true);
    auto line = std::make_shared<kit::View>(kit::Rect {0, 0, SW, 1});
    line->setBackgroundColor(panelLine());
    m_toolTopPanelView->addSubview(line);
    auto close = std::make_shared<kit::Button>(kit::Rect {0, 0, 35, 35});
    close->setImage(kit::Image::named("e_close.png"));
    close->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &ImageEditViewController::closeAction));
    m_toolTopPanelView->addSubview(close);
    // The panel must be in the screen's view before its contents are built:
    // initWordBgToolPanelView ends by placing the check mark, which finds its button by tag from
    // the screen's view down.
    view()->addSubview(m_toolTopPanelView);
    initWordBgToolPanelView();
    initWordColorToolPanelView();
}

void ImageEditViewController::initWordBgToolPanelView()
{
    const double SW = screenWidth();
    // This panel (32 + 83) and the colour panel (30 + 85) both end 115 points down, the distance
    // between the tops of the upper and lower tool panels (255 - 140). They cover the same place,
    // so only one may show at a time.
    m_wordBgToolPanelView = std::make_shared<kit::View>(kit::Rect {0, 32, SW, 83});
    m_wordBgToolPanelView->setBackgroundColor(panelGround());
    m_toolTopPanelView->addSubview(m_wordBgToolPanelView);
    struct Item {
        std::int64_t tag;
        const char* picture;
        const char* caption;
    };
    const Item items[] = {
        {whiteBackgroundTag, nullptr, "白色"},
        {clearBackgroundTag, "touming.png", "透明"},
        {pickBackgroundTag, "xiguan.png", "吸取"},
    };
    for (std::size_t k = 0; k < 3; ++k) {
        // Three buttons 42 wide, 79 apart, make a row of 2 * 79 + 42 = 200, which is centred.
        auto b = std::make_shared<kit::Button>(kit::Rect {(SW - 200) / 2 + 79.0 * static_cast<double>(k), 0, 42, 83});
        b->setTag(items[k].tag);
        b->setAdjustsImageWhenHighlighted(false);
        auto sw = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 42, 42});
        sw->setCornerRadius(3);
        sw->setClipsToBounds(true);
        sw->setBackgroundColor(kit::Color::white());
        if (items[k].picture)
            sw->setImage(kit::Image::named(items[k].picture));
        // Only this swatch needs to be found again: its ground is changed to show the colour taken
        // from the picture.
        if (items[k].tag == pickBackgroundTag)
            sw->setTag(pickSwatchTag);
        b->addSubview(sw);
        auto caption = std::make_shared<kit::Label>(kit::Rect {0, sw->bottom() + 9, 42, 16});
        caption->setText(items[k].caption);
        caption->setFont(systemFont(14));
        caption->setTextColor(captionNormal());
        caption->setTextAlignment(kit::TextAlignment::Center);
        b->addSubview(caption);
        b->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &ImageEditViewController::selectWordBackgroundColorAction, items[k].tag));
        m_wordBgToolPanelView->addSubview(b);
    }
    m_selectFlagImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 32, 20, 20});
    m_selectFlagImgView->setImage(kit::Image::named("image_duigou.png"));
    m_wordBgToolPanelView->addSubview(m_selectFlagImgView);
    // Agrees with the white ground makeBox gives each new box.
    moveCheckMarkUnder(whiteBackgroundTag);
}

void ImageEditViewController::initWordColorToolPanelView()
{
    const double SW = screenWidth();
    m_wordColorToolPanelView = std::make_shared<kit::View>(kit::Rect {0, 30, SW, 85});
    m_wordColorToolPanelView->setBackgroundColor(panelGround());
    m_wordColorToolPanelView->setHidden(true);
    m_toolTopPanelView->addSubview(m_wordColorToolPanelView);
    // The pictures stand in the order of the rows of swatch(), which is looked up by the segment's
    // index. Adding or moving one means changing both.
    m_editSegment = std::make_shared<EditSegment>(std::vector<std::string> {"setiao.png", "setiao2.png", "setiao3.png", "setiao4.png", "setiao5.png"},
        kit::Rect {(SW - 283) / 2, 0, 283, 34});
    m_editSegment->addTarget(this, kit::ValueChanged, kit::bindWeakDroppingArgs(this, &ImageEditViewController::segmentAction));
    m_wordColorToolPanelView->addSubview(m_editSegment);

    auto check = std::make_shared<kit::Button>(kit::Rect {SW - 117, m_editSegment->bottom() + 9, 35, 35});
    check->setTag(outlineCheckBoxTag);
    check->setImage(kit::Image::named("checkbox.png"));
    // The selected state stands for an outline on the selected box, so code that changes the
    // selection or the outline sets this button too.
    check->setImage(kit::Image::named("checkbox1.png"), kit::ControlStateSelected);
    check->setBackgroundColor(kit::Color::clear());
    check->setAdjustsImageWhenHighlighted(false);
    check->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &ImageEditViewController::drawBounderAction));
    m_wordColorToolPanelView->addSubview(check);
    auto caption = std::make_shared<kit::Label>(kit::Rect {check->right(), check->top() + (35 - 14) / 2.0, 100, 14});
    caption->setText("描边");
    caption->setFont(systemFont(14));
    caption->setTextColor(rgbaColor(100, 100, 100, 1));
    caption->setBackgroundColor(kit::Color::clear());
    m_wordColorToolPanelView->addSubview(caption);
}

// Puts the check mark at a background button. The range test relies on the three background tags
// being consecutive, with white first and pick last.
void ImageEditViewController::moveCheckMarkUnder(std::int64_t tag)
{
    if (tag < whiteBackgroundTag || tag > pickBackgroundTag)
        return; // no background button chosen yet
    // The mark is 20 wide, so starting 10 before the button's right edge it lies half on the
    // button and half outside. Button and mark share a parent, so their coordinates can be mixed.
    if (auto b = taggedView(tag); b && m_selectFlagImgView)
        m_selectFlagImgView->setLeft(b->right() - 10);
}

void ImageEditViewController::showMarkerOver(std::int64_t tag)
{
    // 34 is the marker's width. Over a button at 100 that is 70 wide it goes to 100 + 18 = 118,
    // with both centred on 135.
    if (auto b = button(tag))
        m_selectImgView->setLeft(b->left() + (b->width() - 34) / 2);
}

// Handles the three buttons of the lower panel, told apart by the tag bound to each. An unknown
// tag changes nothing.
void ImageEditViewController::selectToolFonctionAction(std::int64_t tag)
{
    auto caption = [this](std::int64_t t) { return std::dynamic_pointer_cast<kit::Label>(taggedView(t)); };
    auto background = button(wordBackgroundButtonTag), colour = button(wordColorButtonTag);
    if (!background || !colour)
        return;
    switch (tag) {
    case addTextBoxButtonTag: {
        // Both are reset before closeAction, which reads them: it then puts the check mark back
        // under white and whitens the pick swatch, as suits the new box's white ground.
        m_isFlag = false;
        m_selectTopIndex = static_cast<std::int32_t>(whiteBackgroundTag);
        closeAction();
        auto box = makeBox();
        // The new box starts without an outline, and the check box is cleared with it so the next
        // tap there turns the outline on.
        box->isBorder = false;
        if (auto check = button(outlineCheckBoxTag))
            check->setSelected(false);
        break;
    }
    case wordBackgroundButtonTag:
    case wordColorButtonTag: {
        // The two tool buttons open and close their panels the same way; opening one closes the
        // other. Only the background panel takes colours from taps on the picture.
        const bool isBackground = tag == wordBackgroundButtonTag;
        const auto& mine = isBackground ? background : colour;
        const auto& other = isBackground ? colour : background;
        // The button's selected state is the record of whether its panel is open, so a second tap
        // on the same button closes it.
        const bool opening = !mine->isSelected();
        showMarkerOver(tag);
        caption(isBackground ? wordBackgroundCaptionTag : wordColorCaptionTag)->setTextColor(opening ? captionOpen() : captionNormal());
        caption(isBackground ? wordColorCaptionTag : wordBackgroundCaptionTag)->setTextColor(captionNormal());
        m_toolTopPanelView->setHidden(!opening);
        m_selectImgView->setHidden(!opening);
        if (opening)
            other->setSelected(false);
        mine->setSelected(opening);
        m_wordBgToolPanelView->setHidden(!isBackground);
        m_wordColorToolPanelView->setHidden(isBackground);
        m_isDraw = isBackground;
        break;
    }
    default:
        break;
    }
}

// Closes the upper panel and returns the tool buttons to their resting look. It runs for the close
// button and before a new box is added.
void ImageEditViewController::closeAction()
{
    m_toolTopPanelView->setHidden(true);
    m_selectImgView->setHidden(true);
    for (std::int64_t tag : {wordBackgroundButtonTag, wordColorButtonTag})
        if (auto b = button(tag))
            b->setSelected(false);
    for (std::int64_t tag : {wordBackgroundCaptionTag, wordColorCaptionTag})
        if (auto c = std::dynamic_pointer_cast<kit::Label>(taggedView(tag)))
            c->setTextColor(captionNormal());
    m_isDraw = false;
    // True only if a colour was really taken from the picture. If pick was chosen but the picture
    // never tapped, m_isFlag is still false, so the mark returns to white and the swatch is
    // whitened. If clear was chosen, the mark stays under clear and only the swatch is whitened.
    const bool picked = m_isFlag && m_selectTopIndex != whiteBackgroundTag && m_selectTopIndex != clearBackgroundTag;
    if (!picked) {
        moveCheckMarkUnder(m_selectTopIndex == pickBackgroundTag ? static_cast<std::int64_t>(whiteBackgroundTag) : static_cast<std::int64_t>(m_selectTopIndex));
        if (auto sw = taggedView(pickSwatchTag))
            sw->setBackgroundColor(kit::Color::white());
    }
}

// Gives the selected box a white or clear ground, or arms picking. selectWordPanel stores the
// choice as an offset from whiteBackgroundTag (0, 1 or 2), which tapClickDone turns back into a
// tag when the box is tapped again.
void ImageEditViewController::selectWordBackgroundColorAction(std::int64_t tag)
{
    moveCheckMarkUnder(tag);
    m_selectTopIndex = static_cast<std::int32_t>(tag);
    auto box = m_selectAddLabelView;
    if (!box)
        return;
    switch (tag) {
    case whiteBackgroundTag:
        m_isDraw = false;
        box->wordLabelBackViewColor = kit::Color::white();
        box->lable()->setBackgroundColor(box->wordLabelBackViewColor);
        box->selectWordPanel = 0;
        break;
    case clearBackgroundTag:
        m_isDraw = false;
        box->wordLabelBackViewColor = kit::Color::clear();
        box->lable()->setBackgroundColor(box->wordLabelBackViewColor);
        box->selectWordPanel = 1;
        break;
    case pickBackgroundTag:
        // The box keeps its ground for now, and the swatch shows that colour. The new one comes
        // with the next tap on the picture, in imageClick.
        m_isDraw = true;
        if (auto sw = taggedView(pickSwatchTag))
            sw->setBackgroundColor(box->wordLabelBackViewColor);
        box->selectWordPanel = 2;
        break;
    default:
        break;
    }
}

// Takes a colour from the picture when picking is armed, and ends typing when the tap falls
// outside the boxes.
void ImageEditViewController::imageClick(kit::GestureRecognizer& tap)
{
    const kit::Point point = tap.locationInView(m_imageView.get());
    // Two coordinate systems are needed: the boxes' frames are in the picture view's, the panels'
    // frames in the screen's view.
    const kit::Point inScreen = m_imageView->convertPointTo(point, view().get());
    bool inBox = false;
    for (const auto& box : boxesOnPicture())
        inBox = inBox || box->frame().contains(point);
    const bool inPanels = m_toolPanelView->frame().contains(inScreen) || m_toolTopPanelView->frame().contains(inScreen);
    if (m_isDraw && !inBox && !inPanels) {
        m_isFlag = true;
        const kit::Color picked = colorOfPoint(*m_imageView, point);
        if (auto sw = taggedView(pickSwatchTag))
            sw->setBackgroundColor(picked);
        moveCheckMarkUnder(pickBackgroundTag);
        m_selectTopIndex = static_cast<std::int32_t>(pickBackgroundTag);
        if (m_selectAddLabelView) {
            // The box's own record and its label are set together, since
            // selectWordBackgroundColorAction later shows the recorded colour in the swatch.
            m_selectAddLabelView->wordLabelBackViewColor = picked;
            m_selectAddLabelView->lable()->setBackgroundColor(picked);
        }
    }
    if (inBox)
        return;
    // The last box in the list is the one that takes input, as updateAddWordLabelMutableArray
    // arranges, so it alone is asked to give up the keyboard.
    if (!m_addWordLabelMutableArray.empty())
        m_addWordLabelMutableArray.back()->textFiled()->resignFirstResponder();
}

void ImageEditViewController::panSwipClick()
{
    if (!m_addWordLabelMutableArray.empty())
        m_addWordLabelMutableArray.back()->textFiled()->resignFirstResponder();
}

// Applies the chosen swatch to the selected box. With index 1 the text becomes (53, 53, 53), with
// a white stroke if the box has an outline and a clear one if not. Without a selected box or a
// valid index nothing changes.
void ImageEditViewController::segmentAction()
{
    const SwatchColours* colours = swatch(m_editSegment->lastSelectedIndex());
    auto box = m_selectAddLabelView;
    if (!colours || !box)
        return;
    box->lable()->setTextColor(colours->text);
    box->wordColor = colours->text;
    const kit::Color stroke = box->isBorder ? colours->strokeWithOutline : colours->strokeWithoutOutline;
    box->drawBorderColor = stroke;
    // Read back from the label, so it has to follow setTextColor above.
    box->foregroundColor = box->lable()->textColor();
    box->setBorderWithBorderColor(stroke, box->lable()->textColor(), -2.0f);
    // The third swatch is set bold when outlined, at the size the label already has.
    if (m_editSegment->lastSelectedIndex() == 2 && box->isBorder)
        box->lable()->setFont(kit::Font::boldSystem(box->lable()->font().pointSize()));
}

// Turns the selected box's outline on or off. With the first swatch, on means a black stroke
// around white text, and off means a stroke in the panel's ground colour. With the others the
// stroke is white or clear, and the text keeps its colour.
void ImageEditViewController::drawBounderAction()
{
    auto check = button(outlineCheckBoxTag);
    auto box = m_selectAddLabelView;
    if (!check || !box)
        return;
    const bool first = m_editSegment->lastSelectedIndex() == 0;
    kit::Color stroke, fill;
    if (!check->isSelected()) {
        box->isBorder = true;
        stroke = first ? kit::Color::black() : kit::Color::white();
        fill = first ? kit::Color::white() : box->lable()->textColor();
    } else {
        box->isBorder = false;
        stroke = first ? rgbaColor(248, 238, 217, 1) : kit::Color::clear();
        fill = box->lable()->textColor();
    }
    box->drawBorderColor = stroke;
    box->foregroundColor = fill;
    box->setBorderWithBorderColor(stroke, fill, -2.0f);
    // Flipped last, because the branches above read the state from before the tap.
    check->setSelected(!check->isSelected());
}

// Brings a box back so that it sticks out of the picture by no more than the box's inset on a
// side: on a picture 300 wide its right edge may reach 300 plus the inset. The bottom and right
// limits come after the top and left ones, so they win for a box too large to meet both.
void ImageEditViewController::panGestureSwipDoneWithOriginalLocation(kit::Point, kit::Point, AddLabelView& box)
{
    const double pad = AddLabelView::inset;
    if (box.top() < -pad)
        box.setTop(-pad);
    if (box.left() < -pad)
        box.setLeft(-pad);
    if (box.bottom() > m_imageView->height() + pad)
        box.setBottom(m_imageView->height() + pad);
    if (box.right() > m_imageView->width() + pad)
        box.setRight(m_imageView->width() + pad);
}

// Once off the picture, the box is no longer in boxesOnPicture, so saving and hit tests pass it
// by. The list's reference also keeps it alive while its own call into this method is still
// running.
void ImageEditViewController::deleteClickDone(AddLabelView& box)
{
    // The box stays in the list: the list's order is what taps swap.
    box.removeFromSuperview();
}

void ImageEditViewController::lashenClickDoneWithOriginalLocation(kit::Point, kit::Point, AddLabelView&) {}

// Makes the tapped box the active one: in front, last in the list, selected and taking input, with
// the background mark and outline check box set from its values. A box that is not in the list is
// ignored.
void ImageEditViewController::tapClickDone(AddLabelView& tapped)
{
    auto it = std::find_if(m_addWordLabelMutableArray.begin(), m_addWordLabelMutableArray.end(), [&](const auto& b) { return b.get() == &tapped; });
    if (it == m_addWordLabelMutableArray.end())
        return;
    // A copy of the pointer and not a reference, because the list entry it comes from is
    // overwritten in the swap below.
    auto box = *it;
    m_imageView->bringSubviewToFront(box.get());
    // The background choice the box keeps, by its index among the three background buttons.
    if (box->selectWordPanel >= 0 && box->selectWordPanel <= 2) {
        const std::int64_t chosen = whiteBackgroundTag + box->selectWordPanel;
        // A box whose ground was set to pick arms picking again, so the next tap on the bare
        // picture recolours it.
        m_isDraw = chosen == pickBackgroundTag;
        moveCheckMarkUnder(chosen);
        m_selectTopIndex = static_cast<std::int32_t>(chosen);
    }
    if (auto check = button(outlineCheckBoxTag))
        check->setSelected(box->isBorder);

    // Swaps the tapped box with the last one. Tapping A in [A, B, C] gives [C, B, A], with
    // cellIndex 0 for C and 2 for A. If the tapped box is already last, both names mean the same
    // box, and the later writes leave it with the last index and input on.
    const std::size_t index = static_cast<std::size_t>(it - m_addWordLabelMutableArray.begin());
    auto last = m_addWordLabelMutableArray.back();
    last->cellIndex = static_cast<std::int32_t>(index);
    m_addWordLabelMutableArray[index] = last;
    last->isResponderInput = false;
    box->cellIndex = static_cast<std::int32_t>(m_addWordLabelMutableArray.size() - 1);
    m_addWordLabelMutableArray.back() = box;
    box->isResponderInput = true;
    m_selectAddLabelView = box;
    // Runs after the swap, since it judges each box by its place in the list.
    updateAddWordLabelMutableArray();
}

// Makes the frames, input flags and keyboard focus follow the list: the last box is active, the
// others are grey and take no input. The last one is reached at the end of the loop, so the others
// have given up the focus before it asks for it.
void ImageEditViewController::updateAddWordLabelMutableArray()
{
    for (std::size_t i = 0; i < m_addWordLabelMutableArray.size(); ++i) {
        const auto& box = m_addWordLabelMutableArray[i];
        if (i + 1 < m_addWordLabelMutableArray.size()) {
            box->setBorderColor(kit::Color::lightGray());
            box->isResponderInput = false;
            if (box->textFiled()->isFirstResponder())
                box->textFiled()->resignFirstResponder();
        } else {
            box->isResponderInput = true;
            box->setBorderColor(AddLabelView::activeFrameColor());
            if (!box->textFiled()->isFirstResponder())
                box->textFiled()->becomeFirstResponder();
        }
    }
}

// Turns what is on the screen into a job for the saver. It does nothing while a save or the file's
// reading is under way, so a second tap cannot start a second save.
void ImageEditViewController::saveClick()
{
    if (isSaving() || m_openingFile || !m_imageView)
        return;
    if (m_fileRefused) {
        UIUtilTool::showHUD(unreadablePictureText, 1.5, *view());
        return;
    }
    // A file is edited as it was read; without one, the picture given.
    if (!m_fromFile && !editImage)
        return;
    // Boxes nobody typed into are dropped from the picture for good.
    for (const auto& box : boxesOnPicture()) {
        const std::string& text = box->lable()->text();
        if (text == AddLabelView::placeholderText || text.empty())
            box->removeFromSuperview();
    }
    // Read again after the empty boxes were removed, so that neither the hiding nor the drawing
    // below meets them.
    const auto boxes = boxesOnPicture();
    for (const auto& box : boxes)
        box->hideBorderSide();

    const double scale = kit::Screen::main().scale();
    const kit::Size displayed = m_imageView->size();
    m_imageView->layoutIfNeeded();
    MadePictureRendering::CaptionJob job;
    job.displayed = displayed;
    job.screenScale = scale;
    // editImage may be null once a file has been taken, so m_fromFile is tested first. Without a
    // file, the check above has made sure there is an editImage.
    job.animated = m_playsFromBytes || (!m_fromFile && editImage->isAnimated());
    if (job.animated) {
        // The boxes alone where they stand on the picture, laid out at the frame's pixel size
        // (so they look on the made picture as on the screen) and recorded: their pixels are
        // made on a worker, over their part of the frame alone, and laid over every frame.
        const double now = kit::Clock::now();
        job.caption = MadePictureRendering::captionAtFramePixels(displayed, m_framePixelWidth, m_framePixelHeight, [&](kit::Canvas& canvas) {
            for (const auto& box : boxes)
                kit::Renderer::drawView(canvas, *box, now);
        });
        // One source is set and the other left null: the file's bytes for an animation played from
        // them, or the animated editImage.
        job.templatePicture = m_playsFromBytes ? nullptr : editImage;
        job.templateBytes = m_playsFromBytes ? pictureFile.bytes : nullptr;
    } else {
        // What the picture view shows, boxes included, at its size in points at screen scale.
        job.templatePicture = UIUtilTool::renderViewToImage(*m_imageView);
        // The boxes are already in the picture drawn above, so the overlay is a single point with
        // nothing drawn on it.
        job.overlay = kit::Canvas::makeImage({1, 1}, 1, [](kit::Canvas&) {});
    }

    m_savingHud = kit::ProgressHud::showOn(*view(), true);
    m_savingHud->setLabelText(savingText);
    auto result = std::make_shared<SaveAndShareViewController>();
    // The save may outlast this screen, so the callback holds it weakly and does nothing once it
    // is gone.
    std::weak_ptr<ImageEditViewController> weak = kit::weakFrom(this);
    m_saver->saveCaption(std::move(job), result, weak, [weak](const std::optional<MadePicture>& made) {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->m_savingHud) {
            // At once, not faded: a failure is said next, and never under "正在保存数据".
            self->m_savingHud->hide(false);
            self->m_savingHud.reset();
        }
        if (!made)
            self->showBorders(); // nothing was saved: the user goes on editing
    });
}

} // namespace mirel
