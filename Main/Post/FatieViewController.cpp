/*
 * Builds the screen for writing a post and keeps its layout, keyboard and board choice in step.
 * viewDidLoad makes the board chip, the form and the board popup, then subscribes to keyboard and
 * text changes. The chip lives in the navigation bar and the popup in its own window, so the
 * appearing and disappearing methods must show, hide and remove them separately from the screen's
 * view. Those same methods start a post that waited for a nickname change, or drop a running one
 * when the screen leaves its stack. A tap on the chip opens the popup, and a choice there sets
 * themeId and lays out the chip again.
 */
#include "Main/Post/FatieViewController.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/NavigationItem.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Views/PatternView.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"

namespace mirel {

namespace {

const kit::Color kFatieGrey = hexColor(0xADADAD);
const kit::Color kFatieText = hexColor(0x323232);

// The counter's texts colour their numbers green, the rest stays the label's grey.
kit::AttributedString fatieCounter(const std::string& text, std::initializer_list<kit::TextRange> numbers)
{
    kit::TextAttributes base;
    base.font = kit::Font::system(12);
    base.foregroundColor = kFatieGrey;
    kit::AttributedString out(text, base);
    kit::TextAttributes green;
    green.foregroundColor = themeGreenColor();
    // The green attributes name just a colour and are added over the base, which supplies the
    // font.
    for (const auto& range : numbers)
        out.addAttributes(green, range);
    return out;
}

// Text ranges count the attributed string's units, not the bytes of a std::string: "发布" is six
// bytes in UTF-8 but two units.
std::size_t fatieUtf16(const std::string& text) { return kit::AttributedString(text).length(); }

} // namespace

FatieViewController::FatieViewController() = default;

FatieViewController::~FatieViewController()
{
    // The chip lives in the shared navigation bar and the popup in a window of its own: neither
    // outlasts the screen.
    if (m_selectPlaceForSendView)
        m_selectPlaceForSendView->removeFromSuperview();
    // Both pointers are null if the view was never loaded, since viewDidLoad is what makes them.
    if (m_selectPlaceWindow)
        m_selectPlaceWindow->setHidden(true);
}

// bbsType is read at each call, but initSubviews already writes the result into the counter, so
// the opener has to set it before the view loads.
std::size_t FatieViewController::pictureLimit() const { return bbsType == 3 ? 20 : 8; }

// MARK: Building

void FatieViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    m_selectedPhotos.clear();
    m_currentSelectPictures.clear();
    view()->setBackgroundColor(hexColor(0xF5F5F5));
    // The order matters: the observers come last because their handlers use the description box
    // and its hint without a null check, and initSubviews makes those.
    initNavView();
    initSubviews();
    initSelectPlaceTableView();
    observe();
}

// Makes the publish button and the board chip. The chip is not attached to anything here;
// viewWillAppear puts it in the navigation bar once there is a navigation controller.
void FatieViewController::initNavView()
{
    const double W = screenWidth();
    m_publishButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 45, 45});
    m_publishButton->setBackgroundColor(kit::Color::clear());
    m_publishButton->setTitle("发布");
    m_publishButton->titleLabel()->setFont(kit::Font::system(15));
    m_publishButton->setTitleColor(kit::Color::white());
    m_publishButton->setTitleColor(hexColor(0x88D4A6), kit::ControlStateDisabled);
    // The negative right inset widens the title's area past the button, moving the text toward the
    // screen's edge.
    m_publishButton->setTitleEdgeInsets({0, 0, 0, -18});
    // The handler holds the screen weakly: the screen owns the button, and a strong handle back
    // would keep both alive.
    m_publishButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &FatieViewController::publishAction));
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(m_publishButton));
    changeNavOriginButtonStatus();

    m_selectPlaceForSendView = std::make_shared<kit::View>(kit::Rect {(W - 200) / 2, 7, 200, 30});
    m_selectPlaceForSendView->setBackgroundColor(hexColor(0xCBEED2));
    m_selectPlaceForSendView->setCornerRadius(3);
    m_selectPlaceForSendView->setUserInteractionEnabled(true);
    m_selectPlaceForSendView->addGestureRecognizer(
        std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &FatieViewController::tapClick)));

    auto icon = kit::Image::named("send-location_bg.png");
    // A picture that cannot be loaded counts as zero-sized, so the chip is still laid out, just
    // without it.
    const kit::Size iconSize = icon ? icon->size() : kit::Size {};
    m_chipIcon = std::make_shared<kit::ImageView>(kit::Rect {0, (30 - iconSize.height) / 2, iconSize.width, iconSize.height});
    m_chipIcon->setImage(icon);
    m_chipIcon->setTag(1111);
    m_selectPlaceForSendView->addSubview(m_chipIcon);

    // The label has no width yet; layoutChip at the end of this method sets the real frames of the
    // label, the arrow's left edge and the chip.
    m_selectTitleLable = std::make_shared<kit::Label>(kit::Rect {iconSize.width - 7, 0, 0, 30});
    m_selectTitleLable->setFont(kit::Font::boldSystem(13));
    m_selectTitleLable->setTextColor(hexColor(0x28C688));
    m_selectTitleLable->setText(selectTitle);
    m_selectPlaceForSendView->addSubview(m_selectTitleLable);

    auto arrow = kit::Image::named("jiantou_down.png");
    const kit::Size arrowSize = arrow ? arrow->size() : kit::Size {};
    m_chipArrow = std::make_shared<kit::ImageView>(kit::Rect {0, (30 - arrowSize.height) / 2, arrowSize.width, arrowSize.height});
    m_chipArrow->setImage(arrow);
    m_chipArrow->setTag(1112);
    m_selectPlaceForSendView->addSubview(m_chipArrow);

    // The label's width at set-up: the title wrapped within 150 points.
    const double height = calculationTextHeight(selectTitle, m_selectTitleLable->font(), 150);
    double width = std::min(150.0, calculationTextSize(selectTitle, m_selectTitleLable->font()).width);
    if (height <= 0)
        width = 0;
    // layoutChip reads the icon's and arrow's widths from their frames, so it can run only after
    // both views exist.
    layoutChip(width, W - 190);
}

// Fits the chip around its label and centres it in the bar, giving up label width when the chip
// would exceed cap. On a 375-point screen with cap 185, a 20-point icon and a 10-point arrow, a
// 100-point label gives a chip of 147 at x 114 with the arrow at 127. A 150-point label would need
// 197, so the label is cut to 138 and the chip stays at 185.
void FatieViewController::layoutChip(double labelWidth, double cap)
{
    const double W = screenWidth();
    const double iconWidth = m_chipIcon->frame().width();
    const double arrowWidth = m_chipArrow->frame().width();
    // The 17 is the sum of the fixed gaps: the label overlaps the icon's frame by 7, then come 14
    // points before the arrow and 10 after it.
    double chip = labelWidth + iconWidth + arrowWidth + 17;
    if (chip > cap) {
        labelWidth = cap - iconWidth - arrowWidth - 17;
        chip = cap;
    }
    // A cap smaller than the icon, arrow and gaps would make the label's width negative, hence the
    // floor of zero.
    m_selectTitleLable->setFrame({iconWidth - 7, 0, std::max(0.0, labelWidth), 30});
    m_selectPlaceForSendView->setFrame({(W - chip) / 2, 7, chip, 30});
    m_chipArrow->setLeft(chip - 10 - arrowWidth);
}

// Stacks the form from top to bottom. Each view takes its place from the bottom of the one above,
// so they must be made in this order, and a change in the grid's height means moving what lies
// below it.
void FatieViewController::initSubviews()
{
    const double W = screenWidth();
    // The strip goes in before the title field and so lies beneath it: the field takes its own
    // taps, and the strip catches those around it and passes them on as focus for the title.
    auto strip = std::make_shared<kit::View>(kit::Rect {0, 0, W, 65});
    strip->setBackgroundColor(kit::Color::clear());
    strip->setUserInteractionEnabled(true);
    strip->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &FatieViewController::tapAction)));
    view()->addSubview(strip);

    m_titleTextField = std::make_shared<kit::TextField>(kit::Rect {15, 15, W - 30, 20});
    m_titleTextField->setBackgroundColor(kit::Color::clear());
    m_titleTextField->setFont(kit::Font::system(15));
    m_titleTextField->setTextColor(kFatieText);
    m_titleTextField->setPlaceholder(titlePlaceholder);
    m_titleTextField->setPlaceholderColor(kFatieGrey);
    m_titleTextField->setReturnKeyType(4); // next
    m_titleTextField->setDelegate(std::weak_ptr<kit::TextFieldDelegate>(kit::weakFrom(this)));
    view()->addSubview(m_titleTextField);

    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->sectionInset = {0, 15, 0, 15};
    layout->minimumInteritemSpacing = 10;
    layout->minimumLineSpacing = 15;
    // The title field ends at 35, so the grid starts at 85.
    const double gridTop = m_titleTextField->bottom() + 50;
    m_publishCollectionView = std::make_shared<PublishCollectionView>(kit::Rect {0, gridTop, W, gridHeight(1)}, layout);
    m_publishCollectionView->publishDelegate = std::weak_ptr<PublishCollectionViewSelectDelegate>(kit::weakFrom(this));
    // The grid starts with a single tile, the add picture, which matches the one-item height given
    // to its frame above.
    auto add = std::make_shared<PictureContentModel>();
    add->img = kit::Image::named("jianpan_add.png");
    m_publishCollectionView->dataList.push_back(add);
    view()->addSubview(m_publishCollectionView);

    m_descLabel = std::make_shared<kit::Label>(kit::Rect {0, m_publishCollectionView->bottom() + 12, W, 15});
    m_descLabel->setFont(kit::Font::system(12));
    m_descLabel->setTextColor(kFatieGrey);
    m_descLabel->setTextAlignment(kit::TextAlignment::Center);
    const std::string limit = std::to_string(pictureLimit());
    // The number starts at 5 because five characters stand before it; that is a count of
    // characters, not of the 15 bytes they take in UTF-8. The digits are ASCII, so the string's
    // size is also their length in the range.
    m_descLabel->setAttributedText(fatieCounter("最多可添加" + limit + "个表情(必填)", {{5, limit.size()}}));
    view()->addSubview(m_descLabel);

    // The pattern is set through a local of the concrete type, because m_dashLine holds the line
    // as a plain View.
    auto dash = std::make_shared<kit::PatternView>(kit::Rect {0, m_descLabel->bottom() + 7.5, W, 1});
    dash->setPattern(kit::PatternColor::withPatternImage(kit::Image::named("xuxian.png")));
    m_dashLine = dash;
    view()->addSubview(m_dashLine);

    m_descTextView = std::make_shared<kit::TextView>(kit::Rect {15, m_dashLine->bottom() + 12, W - 30, 100});
    m_descTextView->setBackgroundColor(kit::Color::clear());
    m_descTextView->setFont(kit::Font::system(15));
    m_descTextView->setTextColor(kFatieText);
    m_descTextView->setDelegate(std::weak_ptr<kit::TextViewDelegate>(kit::weakFrom(this)));
    view()->addSubview(m_descTextView);

    // The hint is a subview of the description box, so it moves along with it. It is not part of
    // the box's text and has to be hidden by hand once the box is in use.
    m_textHintLabel = std::make_shared<kit::Label>(kit::Rect {0, 0, m_descTextView->frame().width(), 15});
    m_textHintLabel->setText(descriptionHint);
    m_textHintLabel->setFont(kit::Font::system(15));
    m_textHintLabel->setTextColor(kFatieGrey);
    m_textHintLabel->setTextAlignment(kit::TextAlignment::Left);
    m_descTextView->addSubview(m_textHintLabel);
}

// Builds the board popup in a hidden window above the screen. The mask fills the window and the
// panel is added over it, so a tap on the mask beside the panel closes the popup.
void FatieViewController::initSelectPlaceTableView()
{
    const double W = screenWidth(), H = screenHeight();
    m_selectPlaceWindow = std::make_shared<kit::Window>(kit::Rect {0, 0, W, H});
    m_selectPlaceWindow->setWindowLevel(popupWindowLevel);
    m_selectPlaceWindow->setBackgroundColor(kit::Color::clear());
    m_selectPlaceWindow->setOpaque(false);
    m_selectPlaceWindow->setHidden(true);

    auto mask = std::make_shared<kit::View>(m_selectPlaceWindow->bounds());
    mask->setBackgroundColor(kit::Color::gray(0, 0.5));
    mask->setUserInteractionEnabled(true);
    mask->addGestureRecognizer(
        std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &FatieViewController::selectPlaceWindowTapClick)));
    m_selectPlaceWindow->addSubview(mask);

    // The panel's height scales with the screen: 486 points on a screen 667 high, about 536 on one
    // 736 high. The header takes 63 of these and the table gets the rest.
    const double panelHeight = H * 486 / 667;
    auto panel = std::make_shared<kit::View>(kit::Rect {31.5, 60, W - 63, panelHeight});
    panel->setBackgroundColor(kit::Color::white());
    panel->setCornerRadius(3);
    panel->setUserInteractionEnabled(true);
    m_selectPlaceWindow->addSubview(panel);

    // The art stands above the panel's top edge; the header covers the rest of it.
    auto holder = std::make_shared<kit::View>(kit::Rect {0, -10, W - 63, 48});
    if (auto art = kit::Image::named("popup-window_bg.png")) {
        auto artView = std::make_shared<kit::ImageView>(kit::Rect {(W - 63 - art->size().width) / 2, 2, art->size().width, art->size().height});
        artView->setImage(art);
        holder->addSubview(artView);
    }
    panel->addSubview(holder);

    auto header = std::make_shared<kit::View>(kit::Rect {0, 0, W - 63, 63});
    header->setBackgroundColor(kit::Color::white());
    header->setCornerRadius(3);
    auto title = std::make_shared<kit::Label>(kit::Rect {0, (63 - 20) / 2.0, W - 63, 20});
    title->setText(popupTitle);
    title->setFont(kit::Font::boldSystem(17.5));
    title->setTextColor(themeGreenColor());
    title->setTextAlignment(kit::TextAlignment::Center);
    title->setBackgroundColor(kit::Color::white());
    header->addSubview(title);
    // The rule runs from 61 to 62.5, inside the 63-point header, so the table below does not cover
    // it.
    auto rule = std::make_shared<kit::View>(kit::Rect {0, 63 - 2, W - 63, 1.5});
    rule->setBackgroundColor(themeGreenColor());
    header->addSubview(rule);
    panel->addSubview(header);

    m_selectPlaceTableView = std::make_shared<SelectPlaceTableView>(kit::Rect {0, 63, W - 63, panelHeight - 63}, kit::TableViewStyle::Grouped);
    m_selectPlaceTableView->setCornerRadius(3);
    m_selectPlaceTableView->selectPlaceTableViewDelegate = std::weak_ptr<SelectPlaceTableViewDelegate>(kit::weakFrom(this));
    // The list is told the board the opener chose, so themeId must be set before the view loads.
    m_selectPlaceTableView->curSelectThemeId = themeId;
    panel->addSubview(m_selectPlaceTableView);

    // The request goes out last because its answer fills m_selectPlaceTableView.
    getFollowThemeDataList();
}

void FatieViewController::getFollowThemeDataList()
{
    // Whatever the outcome, the list shows what came: after a failure, the square alone.
    FollowThemeHttpManager::getFollowThemeDataListWithBlock(kit::bindWeak(this,
        [](FatieViewController& self, bool, const std::optional<ModelList<FindThemeModel>>& themes, const std::optional<ModelList<ThemeAreaModel>>&,
            const kit::Json&) {
            // The answer replaces the list instead of adding to it. Themes are absent after a
            // failure, and null entries are skipped before they are dereferenced.
            self.m_selectPlaceTableView->dataList.clear();
            if (themes) {
                for (const auto& theme : *themes) {
                    if (theme)
                        self.m_selectPlaceTableView->dataList.push_back(*theme);
                }
            }
            self.m_selectPlaceTableView->reloadData();
        }));
}

// Runs once, from viewDidLoad; a second run would subscribe again and each handler would answer
// twice. The subscriptions are kept in a member so that they last beyond this method.
void FatieViewController::observe()
{
    auto& center = kit::NotificationCenter::defaultCenter();
    m_subscriptions.push_back(center.subscribe(kit::Keyboard::willShowNotification, kit::bindWeak(this, &FatieViewController::keyboardShowNotification)));
    m_subscriptions.push_back(center.subscribe(kit::Keyboard::willHideNotification, kit::bindWeak(this, &FatieViewController::keyboardWillHide)));
    // Any text field: the nickname editor's edits also set the publish button again.
    m_subscriptions.push_back(center.subscribe(kit::TextField::textDidChangeNotification,
        kit::bindWeakDroppingArgs(this, &FatieViewController::changeThePublishButtonStatus)));
}

// MARK: Appearing

void FatieViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The chip is added on the first appearance. On a return from a covering screen it is usually
    // still in the bar, just hidden, and the superview check avoids adding it again.
    if (auto* nav = navigationController()) {
        if (m_selectPlaceForSendView->superview() != &nav->navigationBar())
            nav->navigationBar().addSubview(m_selectPlaceForSendView);
    }
    m_selectPlaceForSendView->setHidden(false);
    m_titleTextField->becomeFirstResponder();
    // Back from the nickname editor with a new name: the post the user asked for goes now, once.
    if (m_nameModified)
        postbbsDone();
}

void FatieViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // The name may have been taken while the editor was still closing.
    if (m_nameModified)
        postbbsDone();
}

void FatieViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    // The chip is hidden, not removed, because the screen may only be covered; the bar is shared,
    // and the chip would otherwise show above the next screen. viewDidDisappear removes it once
    // the screen has left the stack.
    m_selectPlaceForSendView->setHidden(true);
}

void FatieViewController::viewDidDisappear(bool animated)
{
    BaseViewController::viewDidDisappear(animated);
    if (navigationController())
        return; // covered (the picker, the nickname editor), not left
    // Left its stack: the chip leaves the shared bar, and a post under way is dropped so that
    // nothing of it shows or runs for a screen that is gone.
    m_selectPlaceForSendView->removeFromSuperview();
    // The popup has its own window, so it would stay on top after the screen's view is gone.
    m_selectPlaceWindow->setHidden(true);
    // With these flags left set, a nickname change from before could start a post if the screen
    // appeared again.
    m_nameModified = false;
    m_awaitingName = false;
    if (m_run.isRunning())
        endPosting("");
}

// MARK: Taps

void FatieViewController::tapAction() { m_titleTextField->becomeFirstResponder(); }

// The return key leads from the title to the description instead of closing the keyboard.
bool FatieViewController::textFieldShouldReturn(kit::TextField&)
{
    m_descTextView->becomeFirstResponder();
    return true;
}

// Opens the board popup. The title gives up its focus so that its keyboard does not stand over the
// list.
void FatieViewController::tapClick()
{
    LogRequestModel::postJsonLogWithAction("bbs_publish_location", std::string());
    m_selectPlaceWindow->makeKeyAndVisible();
    m_selectPlaceWindow->setHidden(false);
    m_titleTextField->resignFirstResponder();
}

// Closing the popup without a choice returns the focus to the title; choosing a board closes it
// without doing so.
void FatieViewController::selectPlaceWindowTapClick()
{
    hideSelectPlaceWindow();
    m_titleTextField->becomeFirstResponder();
}

// The screen's window is null while its view is in no window, and a hidden window is not made key;
// in both cases just the popup is hidden.
void FatieViewController::hideSelectPlaceWindow()
{
    m_selectPlaceWindow->setHidden(true);
    // The keyboard and taps go back to the screen's own window.
    if (auto* own = view()->window(); own && !own->isHidden())
        own->makeKeyWindow();
}

// Takes the chosen board, closes the popup and fits the chip to the new title. The log entry
// depends on where the screen was opened from, not on the board chosen: 0 logs the square entry, 1
// logs the theme entry with the title, and other values log nothing.
void FatieViewController::bbsSelectButtonClickWithThemeId(std::int64_t chosen, SelectPlaceTableViewCell& cell)
{
    const std::string title = cell.selectBbsModel().titleStr;
    if (isFromWhere == 0)
        LogRequestModel::postJsonLogWithAction("bbs_publish_square", std::string());
    else if (isFromWhere == 1)
        LogRequestModel::postJsonLogWithAction("bbs_publish_theme", title);
    themeId = chosen;
    hideSelectPlaceWindow();
    m_selectTitleLable->setText(title);
    // The cap here is the screen's width less 180, and the title is measured without the 150-point
    // bound used at set-up: on a 375-point screen the chip may grow to 195.
    layoutChip(calculationTextSize(title, m_selectTitleLable->font()).width, screenWidth() - 180);
}

// MARK: The keyboard and the description

void FatieViewController::keyboardShowNotification(const kit::Notification&)
{
    // This also runs for the title field's keyboard. With the focus in the description the hint is
    // hidden even if nothing is typed; with the focus elsewhere it comes back if the description
    // is empty.
    kit::View::animate(kit::Keyboard::animationDuration, [this] {
        if (m_descTextView->isFirstResponder()) {
            m_textHintLabel->setHidden(true);
            calculateTheTextHeightWithTextView(*m_descTextView);
        } else {
            m_textHintLabel->setHidden(!m_descTextView->text().empty());
        }
    });
}

void FatieViewController::keyboardWillHide(const kit::Notification&)
{
    kit::View::animate(kit::Keyboard::animationDuration, [this] {
        if (m_descTextView->isFirstResponder())
            calculateTheTextHeightWithTextView(*m_descTextView);
    });
}

void FatieViewController::textViewDidChange(kit::TextView& textView)
{
    // The hint stays hidden even when the text is deleted back to nothing, because the box still
    // has the focus; keyboardShowNotification brings it back later.
    m_textHintLabel->setHidden(true);
    calculateTheTextHeightWithTextView(textView);
}

// Scrolls to the end of the text and, while the text takes no more than one line, fits the box's
// height to it. From two lines on the height is left as it is.
void FatieViewController::calculateTheTextHeightWithTextView(kit::TextView& textView)
{
    const std::string text = textView.text();
    textView.scrollRangeToVisible({fatieUtf16(text), 0});
    const double height = calculationTextHeight(text, textView.font(), textView.frame().width());
    // An empty text is measured as "A" so that there is a line height to divide by.
    const double line = calculationTextSize(text.empty() ? std::string("A") : text, textView.font()).height;
    // The quotient is cut to whole lines: with an 18-point line, a height of 18 gives 1 and
    // resizes, and 36 gives 2 and does not. An empty text measuring 0 high also resizes. A line
    // height of zero or less is tested first, which keeps it out of the division.
    if (line <= 0 || static_cast<long>(height / line) <= 1) {
        const kit::Rect frame = textView.frame();
        textView.setHeight(textView.sizeThatFits({frame.width(), frame.height()}).height);
    }
}

} // namespace mirel
