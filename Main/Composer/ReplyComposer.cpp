/*
 * Builds the reply bar and the picture panel under it, places them in the host's screen and keeps
 * bar, panel and reply list in step with the system keyboard and the text's height. A composer is
 * made through install(), which builds the views and then subscribes to the keyboard and list
 * notifications. Touches, text changes and notifications then lead to a few movers:
 * recoverTheInputBox() for rest, keyboardShow() for typing and the two panel animations. All of
 * them share m_barHeight, from which the bar's top is worked out, and m_showFaceView, which marks
 * the panel as asked for. The host is held weakly, so steps that need it do nothing once it is
 * gone.
 */
#include "Main/Composer/ReplyComposer.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Main/Foundation/Registry.h"
#include "Main/Keyboard/FaceSegment.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"

#include <algorithm>
#include <cmath>

namespace mirel {

namespace {

const kit::Color kComposerBarGrey = kit::Color::hex(0xEEEEEE);
const kit::Color kComposerLineGrey = kit::Color::hex(0xDADADA);
constexpr double kComposerTextFontSize = 15;
// The text box shows one line of its font in exactly this height, so an empty box gives the
// bar its built height of 53 (the box, 19 around it).
constexpr double kComposerOneLineBoxHeight = 34;

// The caps are given as top and bottom, then left and right: with 0 and 17 the image's 17-point
// ends keep their shape while the middle stretches. A missing image gives null.
kit::ImagePtr composerStretched(const char* name, double vertical, double horizontal)
{
    auto image = kit::Image::named(name);
    return image ? image->resizable({vertical, horizontal, vertical, horizontal}, kit::ResizingMode::Stretch) : nullptr;
}

} // namespace

ReplyComposerTexts ReplyComposerTexts::forThread()
{
    ReplyComposerTexts texts;
    texts.pictureFieldTitle = "发表情";
    texts.offline = "回复帖子失败：没有网络！";
    texts.serverError = "抱歉，服务器出错啦！";
    // The thread says nothing of a plain success (the reply appears in the list) nor of an empty
    // send (the text box's hint comes back; an empty choice does nothing).
    texts.success.clear();
    texts.empty.clear();
    return texts;
}

// Unlike the thread's texts, these keep the default wording for an empty send, since `empty` is
// not cleared here.
ReplyComposerTexts ReplyComposerTexts::forDiscussion()
{
    ReplyComposerTexts texts;
    texts.pictureFieldTitle = "发图片";
    texts.offline = "回复帖子失败";
    texts.serverError = "抱歉，服务器出错啦";
    // The own floor at the top of the page is the answer to an accepted reply.
    texts.success.clear();
    return texts;
}

// The only one of the three configurations that sets the fourth member; the other two leave it at
// its default.
ReplyComposer::Configuration ReplyComposer::threadConfiguration()
{
    return {ReplyComposerForm::PagedPicturesAndText, ReplyContentRule::ByLastTouched, ReplyComposerTexts::forThread(), true};
}

ReplyComposer::Configuration ReplyComposer::discussionConfiguration()
{
    return {ReplyComposerForm::TextAndPictures, ReplyContentRule::PicturesWhenChosen, ReplyComposerTexts::forDiscussion()};
}

// Shares the discussion's texts and content rule. The text box is still built in this form but
// stays hidden, so code that measures or resizes it needs no special case.
ReplyComposer::Configuration ReplyComposer::pictureRequestConfiguration()
{
    return {ReplyComposerForm::PicturesOnly, ReplyContentRule::PicturesWhenChosen, ReplyComposerTexts::forDiscussion()};
}

// m_run is built from m_configuration because the parameter has already been moved from. Members
// are initialised in declaration order, so m_configuration must stay declared before m_run.
ReplyComposer::ReplyComposer(std::weak_ptr<ReplyComposerHost> host, Configuration configuration)
    : m_host(std::move(host))
    , m_configuration(std::move(configuration))
    , m_run(m_configuration.texts)
{
}

ReplyComposer::~ReplyComposer() = default;

// The building steps bind handlers and delegates through weak pointers to this object, which need
// a shared owner; the constructor is too early for that. Observing comes last because the
// notification handlers touch views that the building creates.
std::shared_ptr<ReplyComposer> ReplyComposer::install(const std::shared_ptr<ReplyComposerHost>& host, Configuration configuration)
{
    auto composer = std::make_shared<ReplyComposer>(host, std::move(configuration));
    composer->initSeekKeyBoardView();
    composer->observe();
    return composer;
}

// Two rows of square tiles, each with 15 points above it, then 25 for the page dots and 35 for the
// tabs. Four tiles share the width with five 15-point gaps: at a width of 375 a tile is 75 and the
// panel (15 + 75) * 2 + 60 = 240.
double ReplyComposer::panelHeight()
{
    const double tile = (screenWidth() - 75) / 4;
    return (15 + tile) * 2 + 25 + 35;
}

// The raw pointer does not keep the view alive: use it at once and don't store it. It is null when
// the host is gone.
kit::View* ReplyComposer::hostView() const
{
    auto host = m_host.lock();
    return host ? host->composerScreen().view().get() : nullptr;
}

// How far the paged bar scrolls to show its text page. The content is wider than the bar by
// exactly this much, so it is also the furthest offset a swipe can reach.
double ReplyComposer::textPageOffset() { return screenWidth() - 59; }

// Read from the box image's current width, so set that width first. The paged box starts 38 points
// in, after the keyboard mark, and leaves 17 at the right; the other starts at 17 and leaves 21.
double ReplyComposer::textBoxWidth() const { return m_rightImgView->width() - (isPaged() ? 55 : 38); }

kit::Point ReplyComposer::pickSpinnerCentre() const
{
    // Over the picture button, or over the picture field's icon.
    if (m_configuration.form == ReplyComposerForm::TextAndPictures && m_picButton)
        return {m_picButton->frame().midX(), m_seekKeyBoard->height() / 2};
    // Half of a 38-point icon in from the picture field's left edge: 15 + 19 in the paged bar, 10
    // + 19 in the pictures-only one.
    return {isPaged() ? 34.0 : 29.0, m_seekKeyBoard->height() / 2};
}

// The bar's top when neither keyboard nor panel is up, in the host view's coordinates, which leave
// out the top bars. It depends on m_barHeight, so a grown bar rests higher; work it out anew after
// each change of height.
double ReplyComposer::restTop() const { return screenHeight() - topBarsHeight - m_barHeight; }

// MARK: Building

void ReplyComposer::initSeekKeyBoardView()
{
    const double W = screenWidth();
    m_seekKeyBoard = std::make_shared<kit::View>(kit::Rect {0, screenHeight() - topBarsHeight - restingBarHeight, W, restingBarHeight});
    m_seekKeyBoard->setBackgroundColor(kComposerBarGrey);
    placeBar();

    // Both the picture field and the text box are built for every form. The paged form then takes
    // them out of their first parents and puts them in its scroll view, so it has to come after
    // these two.
    initSeekPictureKeyboardSubviews();
    initDiscussKeyboardSubviews();
    if (isPaged())
        initPagedBar();

    // Added after the paged bar, whose scroll view covers the full width, so that the button lies
    // above it and gets its taps.
    m_sendButton = std::make_shared<kit::Button>(kit::Rect {W - 63, (restingBarHeight - 17) / 2, 63, 17});
    m_sendButton->setHidden(true);
    m_sendButton->setTitle("发送");
    m_sendButton->setTitleColor(themeGreenColor());
    m_sendButton->titleLabel()->setFont(systemFont(17));
    m_sendButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &ReplyComposer::sendButtonAction));
    m_seekKeyBoard->addSubview(m_sendButton);

    m_pickSpinner = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
    m_pickSpinner->setFrame({0, 0, 20, 20});
    m_seekKeyBoard->addSubview(m_pickSpinner);

    const double P = panelHeight();
    // Starts right under the resting bar, which is the bottom edge of the visible area, so the
    // panel is out of sight until the bar is raised.
    m_bottomFaceContentView = std::make_shared<kit::View>(kit::Rect {0, m_seekKeyBoard->bottom(), W, P});
    m_bottomFaceContentView->setBackgroundColor(kit::Color::hex(0xF3F3F3));
    if (auto* view = hostView())
        view->addSubview(m_bottomFaceContentView);
    m_faceSegment = std::make_shared<FaceSegment>(std::vector<std::string> {"最近使用", "我的收藏", "我的制作"}, kit::Rect {0, P - 35, W, 35},
        kit::Color::hex(0x646464));
    m_faceSegment->addTarget(this, kit::ValueChanged, kit::bindWeakDroppingArgs(this, &ReplyComposer::segmentAction));
    for (double y : {0.0, 34.5}) {
        auto line = std::make_shared<kit::View>(kit::Rect {0, y, W, 0.5});
        line->setBackgroundColor(kit::Color::hex(0xCFCFCF));
        m_faceSegment->addSubview(line);
    }
    m_bottomFaceContentView->addSubview(m_faceSegment);

    const bool picturesOnly = m_configuration.form == ReplyComposerForm::PicturesOnly;
    // The picture field shows in the pictures-only and paged forms, the picture button with its
    // text box in the other. The paged form can hide m_wordkeyBoardView because its text box has
    // moved to the scroll view. The send button is permanent only in the text-and-pictures form;
    // elsewhere it appears with the panel or the keyboard.
    m_leftImgView->setHidden(!picturesOnly && !isPaged());
    m_wordkeyBoardView->setHidden(picturesOnly || isPaged());
    m_sendButton->setHidden(m_configuration.form != ReplyComposerForm::TextAndPictures);

    auto top = std::make_shared<kit::ImageView>(kit::Rect {0, 0, W, 0.5});
    top->setBackgroundColor(kComposerLineGrey);
    m_seekKeyBoard->addSubview(top);
    m_lineBottom = std::make_shared<kit::ImageView>(kit::Rect {0, restingBarHeight - 0.5, W, 0.5});
    m_lineBottom->setBackgroundColor(kComposerLineGrey);
    m_seekKeyBoard->addSubview(m_lineBottom);

    initBottomFaceScrollView();
    // Has to be last: it measures the text and lays out the bar, which reaches the send button,
    // the badge and the bottom line built above.
    recoverTheInputBox();
}

// Puts the bar under the host's cover when that cover is a direct child of the same view, else on
// top of everything there. Without a host or a view the bar is built but left unattached.
void ReplyComposer::placeBar()
{
    auto host = m_host.lock();
    if (!host)
        return;
    kit::View* view = host->composerScreen().view().get();
    if (!view)
        return;
    auto cover = host->composerBarCover();
    if (cover && cover->superview() == view)
        view->insertSubviewBelow(m_seekKeyBoard, cover.get());
    else
        view->addSubview(m_seekKeyBoard);
}

void ReplyComposer::initSeekPictureKeyboardSubviews()
{
    const double W = screenWidth();
    m_leftImgView = std::make_shared<kit::ImageView>(kit::Rect {10, (restingBarHeight - 38) / 2, W - 10 - 15, 38});
    m_leftImgView->setUserInteractionEnabled(true);
    m_leftImgView->setImage(composerStretched("jianpan.png", 0, 17));
    m_seekKeyBoard->addSubview(m_leftImgView);

    m_sendFaceLabel = std::make_shared<kit::Label>(kit::Rect {0, (38 - 15) / 2.0, W, 15});
    m_sendFaceLabel->setTextColor(kit::Color::white());
    m_sendFaceLabel->setFont(systemFont(15));
    m_sendFaceLabel->setText(m_configuration.texts.pictureFieldTitle);
    m_leftImgView->addSubview(m_sendFaceLabel);
    m_leftImgView->addGestureRecognizer(
        std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &ReplyComposer::popFaceInterFace)));

    m_arrowImgView = std::make_shared<kit::ImageView>(kit::Rect {0, (38 - 12) / 2.0, 22, 12});
    m_arrowImgView->setImage(kit::Image::named("jianpan_up.png"));
    m_leftImgView->addSubview(m_arrowImgView);
    // Needs the arrow as well as the label, because the two are centred together.
    layoutSendFaceLabel();
}

void ReplyComposer::initDiscussKeyboardSubviews()
{
    // Leaves 78 points at the right of the bar: the send button's 63 and 15 more.
    const double W = screenWidth() - 15 - 63;
    const double H = restingBarHeight;
    m_wordkeyBoardView = std::make_shared<kit::View>(kit::Rect {0, 0, W, H});
    m_wordkeyBoardView->setBackgroundColor(kit::Color::clear());
    m_seekKeyBoard->addSubview(m_wordkeyBoardView);

    m_picButton = std::make_shared<kit::Button>(kit::Rect {10, (H - 26) / 2, 26, 26});
    m_picButton->setImage(kit::Image::named("tupian.png"));
    m_picButton->setAdjustsImageWhenHighlighted(false);
    m_picButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &ReplyComposer::clickPicButtonAction));
    m_wordkeyBoardView->addSubview(m_picButton);

    m_circleImgView = std::make_shared<kit::ImageView>(kit::Rect {m_picButton->right() - 9, m_picButton->top() - 9, 18, 18});
    m_circleImgView->setBackgroundColor(kit::Color::hex(0xFF0000));
    m_circleImgView->setCornerRadius(9);
    m_circleImgView->setClipsToBounds(true);
    m_circleImgView->setHidden(true);
    m_wordkeyBoardView->addSubview(m_circleImgView);
    m_numLabel = std::make_shared<kit::Label>(kit::Rect {0, 0, 18, 18});
    m_numLabel->setTextAlignment(kit::TextAlignment::Center);
    m_numLabel->setTextColor(kit::Color::white());
    m_numLabel->setFont(systemFont(13));
    m_numLabel->setText("0");
    m_circleImgView->addSubview(m_numLabel);

    m_rightImgView = std::make_shared<kit::ImageView>(kit::Rect {m_picButton->right() + 15, (H - 38) / 2, W - 10 - 26 + 5, 38});
    m_rightImgView->setUserInteractionEnabled(true);
    m_rightImgView->setImage(composerStretched("jianpan1.png", 0, 17));
    m_wordkeyBoardView->addSubview(m_rightImgView);

    m_commentTextView = std::make_shared<kit::TextView>(kit::Rect {17, 0, m_rightImgView->width() - 38, 38});
    m_commentTextView->setBackgroundColor(kit::Color::clear());
    m_commentTextView->setFont(systemFont(kComposerTextFontSize));
    m_commentTextView->setTextColor(kit::Color::hex(0x323232));
    // One character gives the font's line height, and what is left of 34 points is shared above
    // and below it. A line of 18 gets insets of 8, and 8 + 18 + 8 = 34, so one line sits in the
    // middle of the box. A line taller than 34 gets no inset.
    const double line = calculationTextSize("中", systemFont(kComposerTextFontSize)).height;
    const double inset = std::max(0.0, (kComposerOneLineBoxHeight - line) / 2);
    m_commentTextView->setTextContainerInset({inset, 0, inset, 0});
    m_commentTextView->setDelegate(std::weak_ptr<kit::TextViewDelegate>(kit::weakFrom(this)));
    m_textHintLabel = std::make_shared<kit::Label>(kit::Rect {0, 0, m_commentTextView->width(), m_commentTextView->height()});
    m_textHintLabel->setText(m_configuration.texts.hint);
    m_textHintLabel->setFont(systemFont(kComposerTextFontSize));
    m_textHintLabel->setTextColor(kit::Color::hex(0xBCBCBC));
    m_commentTextView->addSubview(m_textHintLabel);
    m_rightImgView->addSubview(m_commentTextView);
}

// Turns the bar into two pages side by side, pictures on the left and text on the right, each
// showing a strip of the other at its edge. It reuses the views of the two earlier building steps,
// which must have run.
void ReplyComposer::initPagedBar()
{
    const double W = screenWidth(), H = restingBarHeight;
    m_bottomInputBgScrollView = std::make_shared<kit::ScrollView>(kit::Rect {0, 0, W, H});
    m_bottomInputBgScrollView->setBackgroundColor(kComposerBarGrey);
    m_bottomInputBgScrollView->setTag(barPagingTag);
    m_bottomInputBgScrollView->setPagingEnabled(true);
    m_bottomInputBgScrollView->setShowsHorizontalScrollIndicator(false);
    m_bottomInputBgScrollView->setShowsVerticalScrollIndicator(false);
    m_bottomInputBgScrollView->setBounces(false);
    m_bottomInputBgScrollView->setScrollsToTop(false);
    // At a width of 375 the content is 375 + 316 = 691, so the last offset is 316 and not a full
    // page of 375. The missing 59 points let the pages overlap and show each other's edge.
    m_bottomInputBgScrollView->setContentSize({W + textPageOffset(), H});
    m_seekKeyBoard->addSubview(m_bottomInputBgScrollView);

    // The picture page: the field, with the peek back from the text page at its right end.
    m_leftImgView->removeFromSuperview();
    m_leftImgView->setFrame({15, 7.5, W - 59, 38});
    m_bottomInputBgScrollView->addSubview(m_leftImgView);
    m_pictureIcon = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 38, 38});
    m_pictureIcon->setImage(kit::Image::named("jianpan_biaoqing.png"));
    m_leftImgView->addSubview(m_pictureIcon);
    // Covers the field's right end. On the text page at a width of 375 the field ends at 331 and
    // the offset is 316, so 15 of the button's 17 points remain visible as the way back.
    m_leftButton = std::make_shared<kit::Button>(kit::Rect {m_leftImgView->width() - 17, 0, 17, 38});
    m_leftButton->setBackgroundColor(kit::Color::clear());
    m_leftButton->setImage(kit::Image::named("jianpan_banyuan.png"));
    m_leftButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &ReplyComposer::clickActionToFaceKeyboard));
    m_leftImgView->addSubview(m_leftButton);

    // The text page: the box, whose left end peeks in at the picture page's right edge.
    m_rightImgView->removeFromSuperview();
    m_rightImgView->setFrame({m_leftImgView->right() + 12, 7.5, W - 42, 38});
    m_bottomInputBgScrollView->addSubview(m_rightImgView);
    m_keyboardImg = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 38, 38});
    m_keyboardImg->setImage(kit::Image::named("jianpan_keyboard.png"));
    m_rightImgView->addSubview(m_keyboardImg);
    // textBoxWidth() reads the width just given to m_rightImgView, so the frame above must be set
    // first.
    m_commentTextView->setFrame({38, 0, textBoxWidth(), 38});
    m_textHintLabel->setFrame({0, 0, m_commentTextView->width(), m_commentTextView->height()});
    // As wide as the strip of the text box seen from the picture page: at rest the box starts at W
    // - 32, so a tap on that strip turns the page.
    m_rightButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 32, 38});
    m_rightButton->setBackgroundColor(kit::Color::clear());
    m_rightButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &ReplyComposer::clickActionToWordKeyboard));
    m_rightImgView->addSubview(m_rightButton);
    layoutSendFaceLabel();
}

// Sets the widths, the send button and the scrolling of the paged bar for one of its three states.
// At a width of 375 the picture field spans 15 to 331 at rest and 15 to 312 with the panel open,
// where the send button begins. While typing, the text box lies at 326 in the content, which the
// offset of 316 shows at 10, and its 302 points also end at 312.
void ReplyComposer::layoutPagedBar(PagedPlace place)
{
    const double W = screenWidth();
    auto& paging = *m_bottomInputBgScrollView;
    switch (place) {
    case PagedPlace::Rest:
        m_leftImgView->setLeft(15);
        m_leftImgView->setWidth(W - 59);
        m_rightImgView->setLeft(m_leftImgView->right() + 12);
        m_rightImgView->setWidth(W - 42);
        m_sendButton->setHidden(true);
        // The offset is left alone here, so the bar comes to rest on the page that was in use.
        paging.setScrollEnabled(true);
        break;
    case PagedPlace::PanelOpen:
        // The field narrows for the send button; the text box's peek moves 32 points further
        // right, out of sight behind it.
        m_leftImgView->setLeft(15);
        m_leftImgView->setWidth(W - 78);
        m_rightImgView->setLeft(W);
        m_rightImgView->setWidth(W - 42);
        m_sendButton->setLeft(W - 63);
        m_sendButton->setHidden(false);
        // With swiping off, the page can't be turned away from the field while the panel belongs
        // to it.
        paging.setScrollEnabled(false);
        paging.setContentOffset({0, 0});
        break;
    case PagedPlace::Typing:
        // The text page fills the bar up to the send button.
        m_leftImgView->setLeft(0);
        m_leftImgView->setWidth(W - 59);
        m_rightImgView->setLeft(m_leftImgView->right() + 10);
        m_rightImgView->setWidth(W - 73);
        m_sendButton->setLeft(W - 63);
        m_sendButton->setHidden(false);
        paging.setScrollEnabled(false);
        paging.setContentOffset({textPageOffset(), 0});
        break;
    }
    // These follow the widths chosen above, so they come after the switch. The hint is as wide as
    // the text box.
    m_leftButton->setLeft(m_leftImgView->width() - 17);
    m_commentTextView->setWidth(textBoxWidth());
    m_textHintLabel->setWidth(m_commentTextView->width());
}

// Only turns the page back to the picture field; the panel opens by a tap on the field itself.
void ReplyComposer::clickActionToFaceKeyboard()
{
    if (m_bottomInputBgScrollView)
        m_bottomInputBgScrollView->setContentOffset({0, m_bottomInputBgScrollView->contentOffset().y}, true);
}

// Only turns the page to the text box; the keyboard comes up when the box itself begins editing.
void ReplyComposer::clickActionToWordKeyboard()
{
    if (m_bottomInputBgScrollView)
        m_bottomInputBgScrollView->setContentOffset({textPageOffset(), m_bottomInputBgScrollView->contentOffset().y}, true);
}

void ReplyComposer::initBottomFaceScrollView()
{
    const double W = screenWidth(), P = panelHeight();
    m_bottomFaceScrollView = std::make_shared<kit::ScrollView>(kit::Rect {0, 0, W, P - 35});
    // Three pages, each one screen wide, above the 35 points kept for the tabs.
    m_bottomFaceScrollView->setContentSize({3 * W, P - 35});
    m_bottomFaceScrollView->setDelegate(std::weak_ptr<kit::ScrollViewDelegate>(kit::weakFrom(this)));
    m_bottomFaceScrollView->setTag(panelScrollTag);
    m_bottomFaceScrollView->setPagingEnabled(true);
    m_bottomFaceScrollView->setShowsHorizontalScrollIndicator(false);
    m_bottomFaceScrollView->setShowsVerticalScrollIndicator(false);
    m_bottomFaceScrollView->setBounces(false);
    m_bottomFaceScrollView->setScrollsToTop(false);
    m_bottomFaceContentView->addSubview(m_bottomFaceScrollView);

    // The dots lie over the bottom 25 points of the scroll area, just above the tabs. They are
    // added after it so that they are drawn on top.
    m_pgCtrlKeyBoard = std::make_shared<kit::PageControl>(kit::Rect {0, P - 25 - 35, W, 25});
    m_pgCtrlKeyBoard->setTag(pageDotsTag);
    m_pgCtrlKeyBoard->setBackgroundColor(kit::Color::clear());
    m_pgCtrlKeyBoard->setCurrentPage(0);
    m_pgCtrlKeyBoard->setPageIndicatorTintColor(kit::Color::hex(0xD5D5D5));
    m_pgCtrlKeyBoard->setCurrentPageIndicatorTintColor(kit::Color::hex(0x9D9D9D));
    m_bottomFaceContentView->addSubview(m_pgCtrlKeyBoard);

    m_keyBoardFaceView = KeyBoardTableView::makeSideways(P - 35, W);
    m_keyBoardFaceView->keyBoardFaceViewDelegate = std::weak_ptr<KeyBoardFaceViewDelegate>(kit::weakFrom(this));
    m_keyBoardFaceView->setTag(keyboardTableTag);
    m_bottomFaceScrollView->addSubview(m_keyBoardFaceView);

    // The first load waits for a later turn of the main queue, so building the bar does not wait
    // for it. The weak binding drops the load if the composer is gone by then.
    kit::dispatchMainAsync(kit::bindWeak(this, &ReplyComposer::getKeyBoardData));
}

// The handlers are bound weakly, so the subscriptions do not keep the composer alive.
void ReplyComposer::observe()
{
    auto& center = kit::NotificationCenter::defaultCenter();
    m_subscriptions.push_back(center.subscribe(kit::Keyboard::willShowNotification, kit::bindWeak(this, &ReplyComposer::keyboardShow)));
    m_subscriptions.push_back(center.subscribe(kit::Keyboard::willHideNotification, kit::bindWeak(this, &ReplyComposer::keyboardHide)));
    m_subscriptions.push_back(center.subscribe(Notifications::updateEmojiKeyBoardMadeData,
        kit::bindWeakDroppingArgs(this, &ReplyComposer::updateKeyBoardMadeDataList)));
    m_subscriptions.push_back(center.subscribe(Notifications::shandBoxDataUpdate, kit::bindWeakDroppingArgs(this, &ReplyComposer::localListsChanged)));
}

void ReplyComposer::localListsChanged()
{
    // A collect refreshes the favourites page first, then the recent page (a send changes only
    // the recent list, so the order is the collect's).
    updateKeyBoardFavoriteDataList();
    updateKeyBoardNearBy();
}

// MARK: The bar's label

void ReplyComposer::updateSendFaceLabel()
{
    // With three pictures the label reads "已添加3/8张图片". The 8 is only part of the text; nothing
    // here limits the count.
    const std::size_t n = m_postImageArrays.size();
    m_sendFaceLabel->setText(n == 0 ? m_configuration.texts.pictureFieldTitle : "已添加" + std::to_string(n) + "/8张图片");
    layoutSendFaceLabel();
}

// Centres the label, a 6-point gap and the arrow as one group in the field. In a field of 350 with
// a 45-point text, the group is 45 + 6 + 22 = 73 wide, so the label starts at 138.5 and the arrow
// at 189.5. Call it again after each change of the text or of the field's width.
void ReplyComposer::layoutSendFaceLabel()
{
    const double width = calculationTextSize(m_sendFaceLabel->text(), m_sendFaceLabel->font()).width;
    m_sendFaceLabel->setWidth(width);
    m_sendFaceLabel->setLeft((m_leftImgView->width() - (width + m_arrowImgView->width() + 6)) / 2);
    m_arrowImgView->setLeft(m_sendFaceLabel->right() + 6);
}

// MARK: Keyboard following and text growth

void ReplyComposer::keyboardShow(const kit::Notification& notification)
{
    m_showFaceView = false;
    const kit::Json& info = notification.userInfo;
    // A notification without a frame or a duration moves nothing unusual: no height, the usual
    // slide.
    const bool hasFrame = info.is_object() && info.contains(kit::Keyboard::frameEndKey);
    m_keyboardHeight = hasFrame ? kit::Keyboard::frameFromUserInfo(info).height() : 0;
    const double duration = info.is_object() && info.contains(kit::Keyboard::durationKey) ? kit::Keyboard::durationFromUserInfo(info)
                                                                                        : kit::Keyboard::animationDuration;
    auto weak = kit::weakFrom(this);
    kit::View::animate(duration, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Closing the panel puts the bar at rest, and a paged bar into its rest layout. The lines
        // below then set the typing state, so this has to come before them.
        self->hideSeekKeyBoard();
        self->m_textHintLabel->setHidden(true);
        if (self->isPaged())
            self->layoutPagedBar(PagedPlace::Typing);
        self->m_commentTextView->setWidth(self->textBoxWidth());
        // Set here although the measuring below also places the bar: for a text past the growth
        // limit the measuring returns early and would leave the bar at rest under the keyboard.
        self->m_seekKeyBoard->setTop(screenHeight() - self->m_barHeight - self->m_keyboardHeight - topBarsHeight);
        self->moveReplyListBottom(self->m_seekKeyBoard->top());
        self->calculateTheTextHeightWithTextView(*self->m_commentTextView);
    });
}

void ReplyComposer::keyboardHide(const kit::Notification& notification)
{
    const kit::Json& info = notification.userInfo;
    const double duration = info.is_object() && info.contains(kit::Keyboard::durationKey) ? kit::Keyboard::durationFromUserInfo(info)
                                                                                        : kit::Keyboard::animationDuration;
    kit::View::animate(duration, kit::bindWeak(this, &ReplyComposer::recoverTheInputBox));
}

void ReplyComposer::recoverTheInputBox()
{
    // The layout and the box's width come before the measuring, because the width decides where
    // the text wraps and so how tall the bar becomes.
    if (isPaged())
        layoutPagedBar(PagedPlace::Rest);
    m_commentTextView->setWidth(textBoxWidth());
    calculateTheTextHeightWithTextView(*m_commentTextView);
    // Has to follow the measuring, which places the bar above m_keyboardHeight. That field keeps
    // the last keyboard's height after it hides, so this line is what brings the bar down.
    // restTop() also needs the bar height the measuring has just set.
    m_seekKeyBoard->setTop(restTop());
    moveReplyListBottom(m_seekKeyBoard->top());
}

void ReplyComposer::textViewDidChange(kit::TextView& textView)
{
    // Editing and opening the panel set this flag in opposite ways, so it tells which of text and
    // pictures was used last.
    m_picturesTouchedLast = false;
    m_textHintLabel->setHidden(true);
    calculateTheTextHeightWithTextView(textView);
}

void ReplyComposer::textViewDidBeginEditing(kit::TextView&) { m_picturesTouchedLast = false; }

// Fits the box to its text and the bar to the box, up to maximumGrowthLines. The count is the
// wrapped lines plus the line feeds: "ab\ncd" wraps to two lines and has one feed, so it counts as
// 3. An empty text gives the one-line box of 34 and a bar of 53.
void ReplyComposer::calculateTheTextHeightWithTextView(kit::TextView& textView)
{
    textView.scrollToEnd();
    const std::string text = textView.text();
    const kit::Font& font = textView.font();
    // The text wraps inside the box's side padding; a line feed counts again on its own.
    const double wrappedHeight = calculationTextHeight(text, font, std::max(1.0, textView.width() - 10));
    // One line of the same text: its line feeds must not make the measure taller.
    std::string oneLine = text;
    // A space keeps the words apart while leaving a single line to measure.
    std::ranges::replace(oneLine, '\n', ' ');
    const double lineHeight = calculationTextSize(oneLine, font).height;
    // A line height of zero would divide by zero, and turning an infinite or undefined quotient
    // into an integer has no defined result; both are caught before the cast. The cast drops the
    // fraction, so 2.9 counts as 2 lines.
    const double quotient = lineHeight > 0 ? wrappedHeight / lineHeight : 0;
    const long wrapped = std::isfinite(quotient) ? static_cast<long>(quotient) : 1;
    const long feeds = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    if (wrapped + feeds > maximumGrowthLines)
        return; // the box keeps its height and the text scrolls inside it
    // Kept to a thousandth of a point, so that the resting place compares equal however the
    // font's metrics round.
    const double fitting = std::round(textView.sizeThatFits(textView.frame().size).height * 1000) / 1000;
    // A short or empty text never shrinks the box below one line. A fitting height of 52 gives a
    // box of 52 and a bar of 71.
    const double h = std::max(kComposerOneLineBoxHeight, fitting);
    textView.setHeight(h);
    setBarHeight(h + 19);
    // The top is worked out from the new height, so the bar grows upwards and its bottom edge
    // stays on the keyboard.
    m_seekKeyBoard->setTop(screenHeight() - m_barHeight - m_keyboardHeight - topBarsHeight);
}

// Spreads a new bar height over the bar's parts without moving the bar itself; the callers set its
// top. At 53 the box image is 38 high with 7.5 above and below. At 71 it is 56 with the same
// margins, and the buttons keep their distance from the bottom edge.
void ReplyComposer::setBarHeight(double H)
{
    const double h = H - 19;
    m_barHeight = H;
    m_seekKeyBoard->setHeight(H);
    m_wordkeyBoardView->setHeight(H);
    m_rightImgView->setHeight(h + 4);
    m_sendButton->setBottom(H - 18);
    m_picButton->setBottom(H - 13.5);
    // The badge is the picture button's sibling, not its child, so it is moved by hand once the
    // button is in place.
    m_circleImgView->setLeft(m_picButton->right() - 9);
    m_circleImgView->setTop(m_picButton->top() - 9);
    m_commentTextView->setTop(2);
    m_rightImgView->setTop(7.5);
    m_lineBottom->setTop(H - 0.5);
    if (m_bottomInputBgScrollView) {
        m_bottomInputBgScrollView->setHeight(H);
        m_bottomInputBgScrollView->setContentSize({screenWidth() + textPageOffset(), H});
        // The keyboard mark and its peek stay at the box's bottom as it grows.
        m_keyboardImg->setTop(m_rightImgView->height() - 38);
        m_rightButton->setTop(m_rightImgView->height() - 38);
    }
    // The image is cut again with caps of 20 and 30 so that its corners keep their shape in a
    // taller box. If no image was found at building, there is nothing to cut.
    if (m_rightImgView->image())
        m_rightImgView->setImage(composerStretched("jianpan1.png", 20, 30));
}

// Takes the bar's top in the host view's coordinates, so the list ends where the bar begins. It
// does nothing when the host is gone or has no list.
void ReplyComposer::moveReplyListBottom(double bottom)
{
    auto host = m_host.lock();
    if (!host)
        return;
    if (auto list = host->composerReplyList())
        list->setBottom(bottom);
}

// MARK: The picture panel

bool ReplyComposer::isPanelOpen() const { return m_bottomFaceContentView->top() < screenHeight() - topBarsHeight; }

void ReplyComposer::clickPicButtonAction()
{
    // The keyboard must be gone first: its will-hide handler puts the bar at rest, and
    // popFaceInterFace() opens the panel only from there. With the bar still raised it would take
    // the closing branch.
    if (m_commentTextView->isFirstResponder())
        m_commentTextView->resignFirstResponder();
    popFaceInterFace();
}

void ReplyComposer::popFaceInterFace()
{
    m_showFaceView = true;
    m_picturesTouchedLast = true;
    // The bar's position decides between opening and closing. The exact comparison works because
    // recoverTheInputBox() sets the top from this same expression and the same m_barHeight.
    if (m_seekKeyBoard->top() == restTop()) {
        m_sendButton->setLeft(screenWidth() - 63);
        m_arrowImgView->setImage(kit::Image::named("jianpan_down.png"));
        showEmojiKeyBoardAnimation();
    } else {
        m_arrowImgView->setImage(kit::Image::named("jianpan_up.png"));
        hiddenEmojiKeyBoardAnimation();
    }
}

// The keyboard goes first, so its will-hide puts the bar back at rest. Closing the panel puts
// the bar at rest too, and run alone while the keyboard is up it would leave the box, its text
// and the send button under the keyboard.
void ReplyComposer::closeKeyboards()
{
    if (m_commentTextView->isFirstResponder())
        m_commentTextView->resignFirstResponder();
    if (m_showFaceView)
        hideSeekKeyBoard();
}

// Closes the panel and also resets its flag and the arrow, which hiddenEmojiKeyBoardAnimation()
// alone leaves as they are.
void ReplyComposer::hideSeekKeyBoard()
{
    m_showFaceView = false;
    m_arrowImgView->setImage(kit::Image::named("jianpan_up.png"));
    hiddenEmojiKeyBoardAnimation();
}

void ReplyComposer::showEmojiKeyBoardAnimation()
{
    auto weak = kit::weakFrom(this);
    kit::View::animate(panelSlideDuration, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        const double P = panelHeight(), W = screenWidth();
        // The bar rises by the panel's height and the panel hangs from its lower edge. With a
        // panel of 240 and a bar of 53, the bar's top is 293 above the bottom of the visible area
        // and the panel fills the last 240.
        self->m_seekKeyBoard->setTop(screenHeight() - topBarsHeight - self->m_barHeight - P);
        self->m_bottomFaceContentView->setTop(self->m_seekKeyBoard->bottom());
        self->m_sendButton->setHidden(false);
        // Makes room for the send button, which has just been shown.
        self->m_leftImgView->setWidth(W - 15 - 63);
        if (self->isPaged())
            self->layoutPagedBar(PagedPlace::PanelOpen);
        // The list ends on the bar whatever its height: a grown bar covers none of it.
        self->moveReplyListBottom(self->m_seekKeyBoard->top());
        // The field has become narrower, so its label and arrow are centred again.
        self->layoutSendFaceLabel();
    });
}

void ReplyComposer::hiddenEmojiKeyBoardAnimation()
{
    auto weak = kit::weakFrom(this);
    kit::View::animate(panelSlideDuration, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Comes first because it sets the bar's height and top; the panel then goes under the
        // bar's lower edge, which at rest is the bottom of the visible area.
        self->recoverTheInputBox();
        self->m_bottomFaceContentView->setTop(self->m_seekKeyBoard->bottom());
        self->m_sendButton->setHidden(self->m_configuration.form != ReplyComposerForm::TextAndPictures);
        // The pictures-only field gets back the width it gave up for the send button. A paged bar
        // has had its width from the rest layout already.
        if (!self->isPaged())
            self->m_leftImgView->setWidth(screenWidth() - 10 - 15);
        self->layoutSendFaceLabel();
    });
}

} // namespace mirel
