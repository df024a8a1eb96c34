#include "Main/Make/EditViewController.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/AnimationPlayback.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/ImageScaling.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Make/CaptionFitting.h"
#include "Main/Make/MadePictureSaver.h"
#include "Main/Make/SaveAndShareViewController.h"
#include "Main/Model/TemplateModel.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirel {

namespace {

constexpr double inputBarHeight = 50;

kit::Color gray(double g) { return rgbaColor(g, g, g, 1); }

// The picture's size (w, h) fitted into a square of side `side`, keeping its aspect.
kit::Size fitInSquare(kit::Size picture, double side)
{
    if (picture.width <= 0 || picture.height <= 0)
        return {side, side};
    if (picture.width > picture.height)
        return {side, side * picture.height / picture.width};
    if (picture.width < picture.height)
        return {side * picture.width / picture.height, side};
    return {side, side};
}

} // namespace

EditViewController::EditViewController()
    : m_saver(std::make_shared<MadePictureSaver>())
{
}

EditViewController::~EditViewController() = default;

void EditViewController::setTemplate(const TemplateModel& model, kit::ImagePtr cellPicture)
{
    duelingImage = std::move(cellPicture);
    duelingImageTitle = model.title;
    titleLabelRectArray = model.position;
    titleTextArray.clear();
    if (model.with_text.is_array()) {
        for (const auto& item : model.with_text) {
            if (item.is_string())
                titleTextArray.push_back(item.get<std::string>());
        }
    }
    imageUrlStr = model.pic;
    text = model.text;
    templateId = model.templateId;
    style = static_cast<std::int32_t>(model.style);
    is_gif = model.is_gif;
    playTag = model.playTag;
}

bool EditViewController::isSaving() const { return m_saver->isSaving(); }

std::optional<std::array<float, 4>> EditViewController::captionRectangle() const
{
    return CaptionFitting::rectangleFromArray(titleLabelRectArray);
}

void EditViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(gray(245));
    initViews();
    initNavView();
    auto& center = kit::NotificationCenter::defaultCenter();
    m_subscriptions.push_back(center.subscribe(kit::Keyboard::willShowNotification, [this](const kit::Notification& n) { keyboardShowNotification(n); }));
    m_subscriptions.push_back(center.subscribe(kit::Keyboard::willHideNotification, [this](const kit::Notification& n) { keyboardWillHide(n); }));
    m_subscriptions.push_back(center.subscribe(kit::TextField::textDidChangeNotification, [this](const kit::Notification& n) { textFieldChanged(n); }));
}

void EditViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        nav->navigationBar().addSubview(m_navTitleLabel);
}

void EditViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
    m_navTitleLabel->removeFromSuperview();
}

void EditViewController::initNavView()
{
    const double W = screenWidth();
    m_saveButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 45, 45});
    m_saveButton->setTitle("保存");
    m_saveButton->setContentHorizontalAlignment(kit::Button::HorizontalAlignment::Right);
    m_saveButton->titleLabel()->setFont(systemFont(15));
    m_saveButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &EditViewController::saveClick));
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(m_saveButton));

    m_navTitleLabel = std::make_shared<kit::Label>(kit::Rect {67, 12, W - 134, 20});
    m_navTitleLabel->setTextAlignment(kit::TextAlignment::Center);
    m_navTitleLabel->setTextColor(kit::Color::white());
    m_navTitleLabel->setFont(kit::Font::boldSystem(17));
    m_navTitleLabel->setText(duelingImageTitle);
}

void EditViewController::initViews()
{
    m_isPush = false;
    buildPictureView();
    buildInputBar();
    buildCaptionList();
    // Last: a picture that comes at once is placed among views that all exist.
    startDownload();
}

void EditViewController::buildPictureView()
{
    const double W = screenWidth();
    m_duelImageView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, W, W});
    m_duelImageView->setLeft(0);
    view()->addSubview(m_duelImageView);

    m_titleLabel = std::make_shared<kit::Label>(kit::Rect {});
    m_titleLabel->setTextAlignment(kit::TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    if (auto color = CaptionFitting::textColor(style))
        m_titleLabel->setTextColor(*color);
    m_duelImageView->addSubview(m_titleLabel);
}

void EditViewController::buildInputBar()
{
    const double W = screenWidth();
    m_inputTextFiled = std::make_shared<kit::TextField>(kit::Rect {20, 9, W - 60, 32});
    m_inputTextFiled->setBackgroundColor(kit::Color::clear());
    m_inputTextFiled->setFont(systemFont(16));
    m_inputTextFiled->setText(text);
    m_inputTextFiled->setPlaceholder("输入文字");
    m_inputTextFiled->setPlaceholderColor(gray(187));
    m_inputTextFiled->setTextColor(gray(50));
    m_inputTextFiled->setDelegate(kit::weakFrom(this));
    m_inputTextFiled->setReturnKeyType(4); // the keyboard's "next"

    m_placeholdLabel = std::make_shared<kit::Label>(kit::Rect {20, 8, 100, 32});
    m_placeholdLabel->setText("输入文字");
    m_placeholdLabel->setFont(systemFont(15.5));
    m_placeholdLabel->setTextColor(gray(187));
    m_placeholdLabel->setHidden(true);

    m_inputTextBackImageView = std::make_shared<kit::ImageView>(kit::Rect {0, m_duelImageView->bottom(), W, inputBarHeight});
    m_inputTextBackImageView->addSubview(m_placeholdLabel);
    m_inputTextBackImageView->addSubview(m_inputTextFiled);
    if (auto bar = kit::Image::named("shurukuang.png"))
        m_inputTextBackImageView->setImage(bar->resizable({0, 18, 0, 18}, kit::ResizingMode::Stretch));
    m_inputTextBackImageView->setBackgroundColor(kit::Color::black());
    m_inputTextBackImageView->setUserInteractionEnabled(true);
    view()->addSubview(m_inputTextBackImageView);

    auto clear = std::make_shared<kit::Button>(kit::Rect {0, 0, 20, 20});
    clear->setBackgroundImage(kit::Image::named("shuru_delete.png"));
    m_inputTextBackImageView->addSubview(clear);
    clear->setTop(16);
    clear->setLeft(m_inputTextBackImageView->right() - 45);
    clear->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &EditViewController::textViewDelete));
}

void EditViewController::buildCaptionList()
{
    const double W = screenWidth(), H = screenHeight();
    m_titleTableView = std::make_shared<kit::TableView>(kit::Rect {15, 0, W - 30, H - m_inputTextBackImageView->bottom() - topBarsHeight});
    m_titleTableView->setAutoresizesSubviews(false);
    m_titleTableView->setDelegate(kit::weakFrom(this));
    m_titleTableView->setDataSource(kit::weakFrom(this));
    m_titleTableView->setBounces(true);
    m_titleTableView->setShowsVerticalScrollIndicator(false);
    m_titleTableView->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    m_titleTableView->setBackgroundColor(kit::Color::white());
    view()->addSubview(m_titleTableView);
    m_titleTableView->setTop(m_inputTextBackImageView->bottom());

    m_hotImagView = std::make_shared<kit::ImageView>(kit::Rect {20, 0, 12, 49});
    m_hotImagView->setImage(kit::Image::named("hot_flag.png"));
    view()->addSubview(m_hotImagView);
    m_hotImagView->setTop(m_inputTextBackImageView->bottom());

    if (!titleTextArray.empty()) {
        m_titleTableView->reloadData();
        m_titleTableView->scrollToRowAtIndexPath(kit::IndexPath::forRow(0, 0), kit::TableViewScrollPosition::Top, false);
    }
}

void EditViewController::startDownload()
{
    auto done = kit::bindWeak(this, &EditViewController::downloadDidComplete);
    // The loading picture, until the download ends: never over the template once it is in.
    auto progress = kit::bindWeakDroppingArgs(this, [](EditViewController& self) {
        if (!self.m_isPush && !self.m_arriving)
            self.m_duelImageView->setImage(kit::Image::named("loading.png"));
    });
    kit::ImageDownloadOptions options;
    // No template is decoded by the download: a worker measures its bytes, then decodes what
    // the picture view draws of them (see checkStillPicture and checkAnimatedBytes). An
    // animated template's frames are never decoded whole: its bytes are what the screen plays
    // and saves. A picture that turns out not to be a GIF is asked for again, decoded.
    options.measureOnly = !m_wholeAsked;
    kit::ImageDownloader::shared().download(picBaseURL() + imageUrlStr, done, progress, options);
}

namespace {

// What a worker learnt of an animated template's GIF bytes: their screen and first frame, or
// why they are refused.
struct TemplateArrival {
    int width = 0, height = 0;
    kit::Size points; // a still template's own size in points
    kit::ImagePtr still;
    std::string error;
};

// Reads what the maker needs of GIF bytes before it takes them (see checkAnimatedBytes): the
// first frame is made at most `fitSide` pixels a side in the picture's aspect (never more than
// the file's), of `templateScale` pixels a point.
TemplateArrival readAnimatedTemplate(std::string_view bytes, double fitSide, double templateScale)
{
    TemplateArrival out;
    // Nothing is decoded yet, so nothing has checked what the bytes declare: the caption is laid
    // out and drawn at their screen's size, and the first frame, the preview and the save read
    // every frame. The walk goes over every block, so it follows the file's size, not its frames.
    auto layout = kit::GifFrameReader::checkedLayout(bytes);
    if (!layout) {
        out.error = layout.error();
        return out;
    }
    if (layout->width > EditViewController::maxTemplateSide || layout->height > EditViewController::maxTemplateSide) {
        out.error = kit::format("a screen of %d x %d is larger than a template's", layout->width, layout->height);
        return out;
    }
    // The save reads every frame: bytes cut short or damaged on the way would fail it.
    if (!layout->error.empty()) {
        out.error = layout->error;
        return out;
    }
    if (layout->frames.empty()) {
        out.error = "GIF: no frames";
        return out;
    }
    // The first frame as a still template's is read: the same rule for both slots.
    auto still = kit::ImageDecoder::decodeForView(bytes, templateScale, fitSide, kit::ImageDecoder::Fit::Inside);
    if (!still) {
        out.error = still.error();
        return out;
    }
    out.still = std::move(*still);
    out.width = layout->width;
    out.height = layout->height;
    return out;
}

// Reads what the maker needs of a still template on a worker: its first frame at most `fitSide`
// pixels a side, measured before it is decoded (ImageDecoder::decodeForView: a large JPEG read at
// a reduced size, a GIF's first frame composed within what one frame may cost), or made smaller
// of a picture the download already had decoded. Its size in points stays the file's, of
// `templateScale` pixels a point, so the caption's rectangle stays where the template puts it.
TemplateArrival readStillTemplate(std::string_view bytes, const kit::ImagePtr& decoded, double fitSide, double templateScale)
{
    TemplateArrival out;
    if (decoded) {
        out.still = kit::ImageDecoder::fitToView(decoded, fitSide, kit::ImageDecoder::Fit::Inside);
        out.points = decoded->size();
        templateScale = decoded->scale();
    } else if (auto read = kit::ImageDecoder::decodeForView(bytes, templateScale, fitSide, kit::ImageDecoder::Fit::Inside)) {
        out.still = std::move(*read);
        // The file's own size, exact (the still's points are rounded to its pixels), upright as
        // the still is.
        out.points = out.still->size();
        if (auto own = kit::ImageDecoder::uprightPixelSize(bytes))
            out.points = {own->width / templateScale, own->height / templateScale};
    } else {
        out.error = read.error();
        return out;
    }
    out.width = std::max(1, static_cast<int>(std::lround(out.points.width * templateScale)));
    out.height = std::max(1, static_cast<int>(std::lround(out.points.height * templateScale)));
    return out;
}

// Runs `read` on the template's bytes on a worker, then hands what it read to `take` on the main
// thread while the screen is still there. `read` and what it holds (a picture the download
// decoded) are gone before `take` runs: only what was read is kept.
template <typename Read, typename Take>
void readTemplateOnWorker(EditViewController* controller, kit::SharedBytes bytes, Read read, Take take)
{
    kit::dispatchGlobalAsync(kit::QueuePriority::High, [weak = kit::weakFrom(controller), bytes = std::move(bytes), read = std::move(read), take = std::move(take)]() mutable {
        auto arrival = std::make_shared<TemplateArrival>();
        {
            Read reading = std::move(read);
            *arrival = reading(kit::bytesView(bytes));
        }
        kit::dispatchMainAsync([weak, bytes = std::move(bytes), arrival, take = std::move(take)] {
            if (auto self = weak.lock())
                take(*self, bytes, *arrival);
        });
    });
}

} // namespace

void EditViewController::checkAnimatedBytes(kit::SharedBytes bytes)
{
    m_arriving = true;
    const double fitSide = pictureSide() * kit::Screen::main().scale();
    const double templateScale = kit::ImageDownloader::scaleForUrl(picBaseURL() + imageUrlStr);
    readTemplateOnWorker(
        this, std::move(bytes),
        [fitSide, templateScale](std::string_view view) { return readAnimatedTemplate(view, fitSide, templateScale); },
        [templateScale](EditViewController& self, const kit::SharedBytes& bytes, TemplateArrival& arrival) {
            self.m_templateScale = templateScale;
            self.animatedBytesChecked(bytes, arrival.width, arrival.height, std::move(arrival.still), arrival.error);
        });
}

void EditViewController::checkStillPicture(kit::SharedBytes bytes, kit::ImagePtr decoded)
{
    m_arriving = true;
    const double fitSide = pictureSide() * kit::Screen::main().scale();
    const double templateScale = decoded ? decoded->scale() : kit::ImageDownloader::scaleForUrl(picBaseURL() + imageUrlStr);
    readTemplateOnWorker(
        this, std::move(bytes),
        [decoded = std::move(decoded), fitSide, templateScale](std::string_view view) { return readStillTemplate(view, decoded, fitSide, templateScale); },
        [templateScale](EditViewController& self, const kit::SharedBytes& bytes, TemplateArrival& arrival) {
            self.stillPictureChecked(bytes, arrival.points, templateScale, std::move(arrival.still), arrival.error);
        });
}

void EditViewController::stillPictureChecked(kit::SharedBytes bytes, kit::Size points, double templateScale, kit::ImagePtr still, const std::string& error)
{
    m_arriving = false;
    m_isPush = true;
    if (!still) {
        refuseTemplate(error);
        return;
    }
    m_templateBytes = std::move(bytes);
    m_templateScale = templateScale;
    m_framePixelWidth = std::max(1, static_cast<int>(std::lround(points.width * templateScale)));
    m_framePixelHeight = std::max(1, static_cast<int>(std::lround(points.height * templateScale)));
    m_templateSize = points;
    m_templateImage = still;
    m_stillImage = still;
    m_duelImageView->setImage(std::move(still));
    placePicture(m_templateSize);
    placeCaption();
}

void EditViewController::animatedBytesChecked(kit::SharedBytes bytes, int width, int height, kit::ImagePtr still, const std::string& error)
{
    m_arriving = false;
    m_isPush = true;
    if (!still) {
        refuseTemplate(error);
        return;
    }
    // Bytes, then the loaded state, then the layout: "保存" never sees one without the other.
    m_templateBytes = std::move(bytes);
    m_playsFromBytes = true;
    m_framePixelWidth = width;
    m_framePixelHeight = height;
    m_templateSize = {width / m_templateScale, height / m_templateScale};
    m_stillImage = still;
    m_templateImage = still;
    placePicture(m_templateSize);
    placeCaption();
    m_duelImageView->setImage(std::move(still));
}

void EditViewController::refuseTemplate(const std::string& why)
{
    if (!why.empty())
        std::fprintf(stderr, "mirel: the template is refused: %s\n", why.c_str());
    m_duelImageView->setImage(kit::Image::named("loading2.png"));
}

void EditViewController::downloadDidComplete(const kit::ImageDownloadResult& result)
{
    if (m_isPush || m_arriving)
        return; // one download, one ending
    const std::string_view bytes = kit::bytesView(result.bytes);
    if (is_gif && result.bytes && kit::GifDecoder::matches(bytes)) {
        checkAnimatedBytes(result.bytes);
        return;
    }
    if (is_gif && !m_wholeAsked && !result.image && result.bytes) {
        // Said to be animated, but another kind of picture: decoded whole, as a still one is,
        // unless its header already says it is larger than a template.
        const auto declared = kit::ImageDecoder::declaredPixelSize(bytes);
        if (declared && (declared->width > maxTemplateSide || declared->height > maxTemplateSide)) {
            m_isPush = true;
            refuseTemplate(kit::format("a picture of %.0f x %.0f is larger than a template's", declared->width, declared->height));
            return;
        }
        m_wholeAsked = true;
        startDownload();
        return;
    }
    if (!is_gif && (result.image || result.bytes)) {
        checkStillPicture(result.bytes, result.image);
        return;
    }
    m_isPush = true;
    if (!result.image) {
        // No template to caption: the download failed, or its bytes were refused.
        refuseTemplate(result.error);
        return;
    }
    if (is_gif && (result.image->pixelWidth() > maxTemplateSide || result.image->pixelHeight() > maxTemplateSide)) {
        // An animated template is captioned at its pixel size.
        refuseTemplate(kit::format("a picture of %d x %d is larger than a template's", result.image->pixelWidth(), result.image->pixelHeight()));
        return;
    }
    m_templateBytes = result.bytes;
    m_templateImage = result.image;
    m_templateSize = result.image->size();
    m_templateScale = result.image->scale();
    m_framePixelWidth = result.image->pixelWidth();
    m_framePixelHeight = result.image->pixelHeight();

    const kit::ImagePtr& picture = result.image;
    // An animation given decoded (no GIF bytes to play) shows its first frame; its play control
    // plays the picture itself.
    m_stillImage = picture->isAnimated() ? kit::Image::make(picture->frames().front(), picture->scale()) : picture;
    m_duelImageView->setImage(m_stillImage);
    placePicture(m_templateSize);
    placeCaption();
    if (!result.error.empty())
        m_duelImageView->setImage(kit::Image::named("loading2.png"));
}

double EditViewController::pictureSide() const
{
    const bool small = isIPhone4Screen();
    return hasPlayControl() ? (small ? 169 : screenWidth() - 81) : (small ? 250 : screenWidth());
}

void EditViewController::placePicture(kit::Size picture)
{
    const double W = screenWidth(), H = screenHeight();
    const bool small = isIPhone4Screen();
    const bool play = hasPlayControl();
    kit::Size shown = fitInSquare(picture, pictureSide());
    m_duelImageView->setFrame({(W - shown.width) / 2, 0, shown.width, shown.height});
    if (play) {
        m_duelImageView->setTop(20);
        m_inputTextBackImageView->setTop(m_duelImageView->bottom() + 52);
    } else if (small) {
        m_duelImageView->setTop(0);
        m_inputTextBackImageView->setTop(m_duelImageView->bottom());
    } else {
        m_duelImageView->setTop((W - shown.height) / 2);
        m_inputTextBackImageView->setTop(W);
    }
    m_heightAndWidthRatio = static_cast<float>(shown.height / shown.width);
    m_titleTableView->setTop(m_inputTextBackImageView->bottom());
    m_hotImagView->setTop(m_inputTextBackImageView->bottom());
    m_titleTableView->setHeight(H - topBarsHeight - m_inputTextBackImageView->bottom());

    if (play) {
        m_previewButton = std::make_shared<kit::Button>(kit::Rect {(W - 82) / 2, m_duelImageView->bottom() + 12, 82, 36});
        m_previewButton->setImage(kit::Image::named("preview.png"), kit::ControlStateNormal);
        m_previewButton->setImage(kit::Image::named("preview2.png"), kit::ControlStateSelected);
        m_previewButton->setAdjustsImageWhenHighlighted(false);
        m_previewButton->setSelected(false);
        m_previewButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &EditViewController::previewClick));
        view()->addSubview(m_previewButton);
        auto label = std::make_shared<kit::Label>(m_previewButton->bounds());
        label->setWidth(50);
        label->setText("预览");
        label->setTextAlignment(kit::TextAlignment::Right);
        label->setTextColor(rgbaColor(195, 182, 151, 1));
        label->setFont(systemFont(14));
        m_previewButton->addSubview(label);
    }
}

void EditViewController::placeCaption()
{
    auto rect = captionRectangle();
    if (!rect || !(m_templateSize.width > 0))
        return;
    kit::Rect frame = CaptionFitting::labelFrame(*rect, m_duelImageView->width(), m_templateSize.width, kit::Screen::main().scale());
    m_titleLabel->setTop(frame.y());
    m_titleLabel->setLeft(frame.x());
    m_titleLabel->setWidth(frame.width());
    m_titleLabel->setHeight(frame.height());
    m_titleLabel->setText(text);
    m_titleLabel->setTextAlignment(kit::TextAlignment::Center);
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_fontSize = CaptionFitting::firstFontSize(frame.size, text, style);
    applyLabelFont();
    textLabelSetFont(text);
}

void EditViewController::applyLabelFont() { m_titleLabel->setFont(CaptionFitting::drawnFont(style, m_fontSize)); }

void EditViewController::textFieldChanged(const kit::Notification& notification)
{
    // Only this screen's own field: other fields may post the same notification.
    auto* field = std::any_cast<kit::TextField*>(&notification.object);
    if (!field || *field != m_inputTextFiled.get())
        return;
    std::string caption = m_inputTextFiled->text();
    m_titleLabel->setText(caption);
    m_fontSize = CaptionFitting::refitFontSize(m_fontSize, caption, style, m_titleLabel->size());
    applyLabelFont();
    textLabelSetFont(caption);
}

void EditViewController::textLabelSetFont(const std::string& caption)
{
    if (auto outlined = CaptionFitting::outlinedText(caption, m_titleLabel->font(), style))
        m_titleLabel->setAttributedText(std::move(outlined));
}

void EditViewController::saveClick()
{
    if (!m_isPush || isSaving())
        return;
    if (!m_templateImage && !m_playsFromBytes) {
        // Nothing to put a caption on: nothing is rendered or written.
        UIUtilTool::showHUD(templateMissingMessage, 1, *view());
        return;
    }
    LogRequestModel::postJsonLogWithAction(LogAction::template_save, kit::format("%lld_%@", templateId, m_navTitleLabel->text()));

    auto result = std::make_shared<SaveAndShareViewController>();
    result->templateId = templateId;
    result->imageUrlStr = imageUrlStr;

    // The caption alone, where it stands on the picture view, laid out here: text shaping
    // belongs to the main thread. An animation's caption is laid out at the template frame's
    // pixel size, so it looks on the made picture as it does on the screen, and only recorded:
    // its pixels are made on the worker, over the caption's box alone, and composed onto that
    // part of each frame. A still picture's is drawn at the view's pixels, as the view shows it.
    // Compositing and encoding happen on a worker.
    const double scale = kit::Screen::main().scale();
    const kit::Size displayed = m_duelImageView->size();
    m_titleLabel->layoutIfNeeded();
    const double now = kit::Clock::now();
    auto label = m_titleLabel;
    auto drawCaption = [&](kit::Canvas& canvas) { kit::Renderer::drawView(canvas, *label, now); };
    MadePictureRendering::CaptionJob job;
    if (is_gif)
        job.caption = MadePictureRendering::captionAtFramePixels(displayed, m_framePixelWidth, m_framePixelHeight, drawCaption);
    else
        job.overlay = kit::Canvas::makeImage(displayed, scale, drawCaption);
    job.templatePicture = m_playsFromBytes ? nullptr : m_templateImage;
    job.templateBytes = m_templateBytes;
    job.animated = is_gif;
    job.displayed = displayed;
    job.screenScale = scale;
    m_saver->saveCaption(std::move(job), result, kit::weakFrom(this));
}

bool EditViewController::isPlaying() const
{
    return m_previewButton && m_previewButton->isSelected() && (m_duelImageView->playback() || (m_duelImageView->image() && m_duelImageView->image()->isAnimated()));
}

void EditViewController::previewClick()
{
    if (!m_previewButton)
        return;
    m_previewButton->setSelected(!m_previewButton->isSelected());
    if (!m_previewButton->isSelected()) {
        // Stopped: the playback and its frames go; the first frame shows again.
        m_duelImageView->setPlayback(nullptr);
        if (m_stillImage)
            m_duelImageView->setImage(m_stillImage);
        return;
    }
    if (m_playsFromBytes) {
        // From the first frame, a frame at a time at the view's pixels, looping as long as it plays.
        const double screenScale = kit::Screen::main().scale();
        kit::AnimationPlayback::Options options;
        options.scale = m_templateScale;
        options.loopCount = 0;
        auto playback = kit::AnimationPlayback::open(m_templateBytes, {m_duelImageView->width() * screenScale, m_duelImageView->height() * screenScale}, options);
        if (playback)
            m_duelImageView->setPlayback(std::move(*playback));
        else
            std::fprintf(stderr, "mirel: the template cannot play: %s\n", playback.error().c_str());
    } else if (m_templateImage && m_templateImage->isAnimated()) {
        m_duelImageView->setImage(m_templateImage); // an animated picture plays by itself
    }
}

void EditViewController::textViewDelete()
{
    m_inputTextFiled->setText("");
    m_inputTextFiled->becomeFirstResponder();
}

bool EditViewController::textFieldShouldReturn(kit::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

void EditViewController::touchesBegan(const kit::TouchSet& touches, const kit::Event& event)
{
    m_inputTextFiled->resignFirstResponder();
    BaseViewController::touchesBegan(touches, event);
}

bool EditViewController::isOnTop() const
{
    auto* nav = navigationController();
    return nav && nav->topViewController().get() == this;
}

void EditViewController::keyboardShowNotification(const kit::Notification& notification)
{
    // Only the maker's own keyboard moves its views and the bar: once it has been popped, the
    // screen below may open the keyboard for a field that sits in that bar.
    if (!isOnTop())
        return;
    const double H = screenHeight();
    double keyboardHeight = kit::Keyboard::frameFromUserInfo(notification.userInfo).height();
    double duration = kit::Keyboard::durationFromUserInfo(notification.userInfo);
    kit::View::animate(duration, [&] {
        m_inputTextBackImageView->setBottom(H - keyboardHeight);
        m_duelImageView->setBottom(m_inputTextBackImageView->top());
        m_titleTableView->setTop(m_inputTextBackImageView->bottom());
        m_hotImagView->setTop(m_inputTextBackImageView->bottom());
        if (hasPlayControl() && m_previewButton) {
            m_previewButton->setBottom(m_inputTextBackImageView->top());
            m_duelImageView->setBottom(m_previewButton->top());
        }
    });
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, true);
}

void EditViewController::keyboardWillHide(const kit::Notification& notification)
{
    if (!isOnTop())
        return;
    const double W = screenWidth();
    double duration = kit::Keyboard::durationFromUserInfo(notification.userInfo);
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(false, true);
    kit::View::animate(duration, [&] {
        if (isIPhone4Screen()) {
            m_duelImageView->setTop(0);
            m_inputTextBackImageView->setTop(m_duelImageView->bottom());
        } else {
            m_inputTextBackImageView->setTop(W);
            m_duelImageView->setTop((W - m_duelImageView->height()) / 2);
        }
        m_titleTableView->setTop(m_inputTextBackImageView->bottom());
        m_hotImagView->setTop(m_inputTextBackImageView->bottom());
        if (hasPlayControl() && m_previewButton) {
            m_duelImageView->setTop(20);
            m_inputTextBackImageView->setTop(m_duelImageView->bottom() + 52);
            m_duelImageView->setTop((W - m_duelImageView->height()) / 2);
            m_previewButton->setBottom(m_inputTextBackImageView->top() - 10);
            m_duelImageView->setBottom(m_previewButton->top() - 10);
            m_titleTableView->setTop(m_inputTextBackImageView->bottom());
            m_hotImagView->setTop(m_inputTextBackImageView->bottom());
        }
    });
}

std::size_t EditViewController::numberOfRowsInSection(kit::TableView&, std::size_t) { return titleTextArray.size(); }

std::shared_ptr<kit::TableViewCell> EditViewController::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    auto cell = table.dequeueReusableCell(titleCellIdentifier);
    if (!cell) {
        cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, titleCellIdentifier);
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(kit::Color::white());
        const kit::Size content = cell->contentView()->size();
        auto label = std::make_shared<kit::Label>(kit::Rect {30, 10, content.width - 43, content.height});
        label->setTag(titleCellLabelTag);
        label->setTextColor(gray(100));
        label->setNumberOfLines(0);
        label->setFont(systemFont(15));
        cell->contentView()->addSubview(label);
    }
    if (auto label = std::dynamic_pointer_cast<kit::Label>(cell->contentView()->viewWithTag(titleCellLabelTag))) {
        const std::string& suggestion = titleTextArray.at(indexPath.row);
        double width = table.width() - 43;
        label->setWidth(width);
        label->setTop(10);
        label->setText(suggestion);
        label->setHeight(UIUtilTool::calculationTextHeightWithFont(systemFont(15), suggestion, width));
    }
    return cell;
}

std::optional<double> EditViewController::heightForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    if (indexPath.row >= titleTextArray.size())
        return 0;
    return UIUtilTool::calculationTextHeightWithFont(systemFont(15), titleTextArray[indexPath.row], table.width() - 43) + 20;
}

void EditViewController::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    if (indexPath.row >= titleTextArray.size())
        return;
    const std::string& suggestion = titleTextArray[indexPath.row];
    m_inputTextFiled->setText(suggestion);
    m_titleLabel->setText(suggestion);
    textLabelSetFont(suggestion);
}

} // namespace mirel
