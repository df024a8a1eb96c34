/*
 * Presents a set of actions either through a separate alert view or as a sheet built from plain
 * views inside the controller's own view. The choice is made in viewWillAppear, which creates the
 * buttons anew from m_actions. A tap on a button, a tap on the dimmed area and pressAction called
 * from code lead to choose, which lets one action through per showing, takes the controller off
 * the screen and then runs the handler. Button callbacks hold the controller and the action
 * weakly, so a late tap after either is gone does nothing.
 */
#include "Kit/UI/Navigation/AlertController.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/AlertView.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/View.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kit {

namespace {
constexpr double kSheetMargin = 8;
constexpr double kSheetRowHeight = 57;
constexpr double kSheetRadius = 13;
const Color kActionColor = Color::rgb255(0, 122, 255);
const Color kDestructiveColor = Color::rgb255(255, 59, 48);

// The dimmed screen behind a sheet: a tap on it (not on the sheet) cancels.
class SheetBackdrop : public View {
public:
    using View::View;
    const char* className() const override { return "SheetBackdrop"; }
};

// The actions in the order of the alert's buttons: the kit's alert lists the cancel actions
// first (on the left of two), then the others, each group as added.
std::vector<AlertActionPtr> alertOrder(const std::vector<AlertActionPtr>& actions)
{
    std::vector<AlertActionPtr> ordered(actions);
    // Being stable, it keeps each group's order: OK, Cancel, Delete becomes Cancel, OK, Delete.
    // pressAction relies on getting the same order here as the one the alert's buttons were added
    // in.
    std::stable_partition(ordered.begin(), ordered.end(), [](const AlertActionPtr& a) { return a->style() == AlertActionStyle::Cancel; });
    return ordered;
}
} // namespace

std::shared_ptr<AlertAction> AlertAction::make(std::string title, AlertActionStyle style, Handler handler)
{
    auto action = std::make_shared<AlertAction>();
    action->m_title = std::move(title);
    action->m_style = style;
    action->m_handler = std::move(handler);
    return action;
}

void AlertAction::perform()
{
    if (m_handler) {
        // The local copy keeps the callable alive while it runs, whatever happens to m_handler
        // meanwhile.
        auto handler = m_handler;
        handler(*this);
    }
}

std::shared_ptr<AlertController> AlertController::make(std::string title, std::string message, AlertControllerStyle style)
{
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

AlertController::AlertController(std::string title, std::string message, AlertControllerStyle style)
    : m_message(std::move(message))
    , m_style(style)
{
    setTitle(std::move(title));
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
}

AlertController::~AlertController()
{
    // The alert view is shown on its own rather than as a subview of this controller, so it has to
    // be closed explicitly here.
    if (m_alertView && m_alertView->isVisible())
        m_alertView->dismiss();
}

void AlertController::addAction(AlertActionPtr action)
{
    // Null actions are dropped here, which lets the rest of the class use the entries of m_actions
    // without checking them.
    if (action)
        m_actions.push_back(std::move(action));
}

void AlertController::loadView()
{
    auto v = std::make_shared<SheetBackdrop>(Screen::main().bounds());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setView(v);
}

void AlertController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Clears the mark left by an earlier showing; otherwise a controller presented a second time
    // would ignore its buttons.
    m_chosen = false;
    if (m_style == AlertControllerStyle::ActionSheet) {
        buildSheet();
        return;
    }
    // Appearing again while the alert is still up keeps that alert instead of putting a second one
    // over it.
    if (m_alertView && m_alertView->isVisible())
        return;
    m_alertView = std::make_shared<AlertView>(title(), m_message);
    // The controller owns the alert view, which owns these callbacks, so a strong capture would
    // form a cycle and none of them would be freed.
    std::weak_ptr<AlertController> weak = weakFrom(this);
    for (auto& a : alertOrder(m_actions)) {
        AlertView::ActionStyle style = a->style() == AlertActionStyle::Cancel ? AlertView::ActionStyle::Cancel
            : a->style() == AlertActionStyle::Destructive                    ? AlertView::ActionStyle::Destructive
                                                                             : AlertView::ActionStyle::Default;
        std::weak_ptr<AlertAction> weakAction = a;
        m_alertView->addAction({a->title(), style, [weak, weakAction] {
                                    auto self = weak.lock();
                                    auto action = weakAction.lock();
                                    if (self && action)
                                        self->choose(action);
                                }});
    }
    m_alertView->show();
}

// Lays the sheet out from the bottom edge upwards, starting from an emptied root view so that it
// can run at every appearance. Positions are computed once from the root's current bounds, so
// m_actions and the header texts must be set before this runs.
void AlertController::buildSheet()
{
    auto root = view();
    // Loops over a copy because removing a subview changes the list being walked.
    for (auto& sub : std::vector<std::shared_ptr<View>>(root->subviews()))
        sub->removeFromSuperview();
    m_sheetButtons.clear();
    root->setBackgroundColor(Color::black().withAlpha(0.4));
    Rect b = root->bounds();
    double width = b.width() - 2 * kSheetMargin;

    AlertActionPtr cancel;
    std::vector<AlertActionPtr> others;
    // Only the first cancel action gets the separate place at the foot; further ones stay among
    // the ordinary rows, though still in bold.
    for (auto& a : m_actions) {
        if (a->style() == AlertActionStyle::Cancel && !cancel)
            cancel = a;
        else
            others.push_back(a);
    }
    std::weak_ptr<AlertController> weak = weakFrom(this);
    auto makeButton = [&](const AlertActionPtr& a) {
        auto button = std::make_shared<Button>();
        button->setTitle(a->title());
        button->setTitleColor(a->style() == AlertActionStyle::Destructive ? kDestructiveColor : kActionColor);
        button->titleLabel()->setFont(a->style() == AlertActionStyle::Cancel ? Font::boldSystem(20) : Font::system(20));
        button->setEnabled(a->isEnabled());
        std::weak_ptr<AlertAction> weakAction = a;
        button->addTarget(button.get(), TouchUpInside, [weak, weakAction](Control&) {
            auto self = weak.lock();
            auto action = weakAction.lock();
            if (self && action)
                self->choose(action);
        });
        return button;
    };

    // Doubles as the y position of the next header line. With a title 16 high and a message 16
    // high, the title sits at 16, the message at 16 + 16 + 4 = 36, and the header ends at 52 + 16
    // = 68. It stays 0 when both texts are empty.
    double headerHeight = 0;
    std::shared_ptr<Label> titleLabel, messageLabel;
    if (!title().empty() || !m_message.empty()) {
        headerHeight = 16;
        // A grey, centred, wrapping line of the header, stacked below the last.
        auto headerLabel = [&](const std::string& text, const Font& font, double gapBelow) {
            auto label = std::make_shared<Label>();
            label->setText(text);
            label->setFont(font);
            label->setTextColor(Color::gray(0.56));
            label->setTextAlignment(TextAlignment::Center);
            label->setNumberOfLines(0);
            // Rounded up to a whole point so the frame is not shorter than the measured text. The
            // width must match the frame's below, or the lines would wrap differently from how
            // they were measured.
            double h = std::ceil(label->sizeThatFits({width - 32, 0}).height);
            label->setFrame({16, headerHeight, width - 32, h});
            headerHeight += h + gapBelow;
            return label;
        };
        if (!title().empty())
            titleLabel = headerLabel(title(), Font::boldSystem(13), 4);
        if (!m_message.empty())
            messageLabel = headerLabel(m_message, Font::system(13), 0);
        headerHeight += 16;
    }
    double groupHeight = headerHeight + others.size() * kSheetRowHeight;
    double cancelHeight = cancel ? kSheetRowHeight + kSheetMargin : 0;
    // For a view 568 high with no header, two ordinary actions and a cancel one, the group is 114
    // high and the cancel part 65, so top is 568 - 8 - 65 - 114 = 381. The group ends at 495 and
    // the cancel button starts at 503, leaving a gap of 8.
    double top = b.height() - kSheetMargin - cancelHeight - groupHeight;

    std::map<const AlertAction*, std::shared_ptr<Button>> buttons;
    if (groupHeight > 0) {
        auto group = std::make_shared<View>(Rect {kSheetMargin, top, width, groupHeight});
        group->setBackgroundColor(Color::gray(0.97));
        group->setCornerRadius(kSheetRadius);
        // Without clipping, the square rows would stick out over the group's rounded corners.
        group->setClipsToBounds(true);
        if (titleLabel)
            group->addSubview(titleLabel);
        if (messageLabel)
            group->addSubview(messageLabel);
        double y = headerHeight;
        for (auto& a : others) {
            auto line = std::make_shared<View>(Rect {0, y, width, 0.5});
            line->setBackgroundColor(Color::gray(0.8));
            group->addSubview(line);
            auto button = makeButton(a);
            button->setFrame({0, y, width, kSheetRowHeight});
            group->addSubview(button);
            buttons[a.get()] = button;
            y += kSheetRowHeight;
        }
        root->addSubview(group);
    }
    if (cancel) {
        auto button = makeButton(cancel);
        button->setFrame({kSheetMargin, b.height() - kSheetMargin - kSheetRowHeight, width, kSheetRowHeight});
        button->setBackgroundColor(Color::white());
        button->setCornerRadius(kSheetRadius);
        root->addSubview(button);
        buttons[cancel.get()] = button;
    }
    // Goes back to the order of m_actions, which the split into group and cancel button has lost,
    // so that a button's index equals its action's index.
    for (auto& a : m_actions)
        m_sheetButtons.push_back(buttons[a.get()]);

    // A tap on the dimmed screen outside the sheet cancels.
    auto tap = std::make_shared<TapGestureRecognizer>();
    // The recognizer sits on the root, above the sheet's buttons in the hierarchy, and must leave
    // their touches to them.
    tap->setCancelsTouchesInView(false);
    std::weak_ptr<View> weakRoot = root;
    tap->addTarget(this, [weak, weakRoot, top](GestureRecognizer& g) {
        auto self = weak.lock();
        auto rootView = weakRoot.lock();
        if (!self || !rootView || g.state() != GestureState::Ended)
            return;
        // Only the height is compared, so a tap in the margin beside the sheet or in the gap above
        // the cancel button does nothing.
        if (g.locationInView(rootView.get()).y >= top)
            return;
        // With no cancel action the loop finds nothing and the sheet stays up; a disabled one is
        // turned away by choose.
        for (auto& a : self->m_actions)
            if (a->style() == AlertActionStyle::Cancel) {
                self->choose(a);
                return;
            }
    });
    // The root view outlives one showing, so recognizers from an earlier one are removed; they
    // would still act, with their old value of top.
    for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(root->gestureRecognizers()))
        root->removeGestureRecognizer(g.get());
    root->addGestureRecognizer(tap);
}

void AlertController::pressAction(std::size_t index)
{
    if (index >= m_actions.size())
        return;
    if (m_alertView && m_alertView->isVisible()) {
        // Through the alert, so it closes as a tap would close it.
        auto order = alertOrder(m_actions);
        // Translates the index: with OK then Cancel added, index 0 is OK, which is button 1 in the
        // alert.
        auto position = std::find(order.begin(), order.end(), m_actions[index]) - order.begin();
        m_alertView->pressButton(static_cast<int>(position));
        return;
    }
    choose(m_actions[index]);
}

void AlertController::choose(const AlertActionPtr& action)
{
    if (m_chosen || !action->isEnabled())
        return;
    m_chosen = true;
    // Dismissing can release the last outside owner. This reference keeps the controller alive
    // until the handler returns, and with it m_actions, into which action may refer.
    auto keep = shared_from_this();
    if (m_alertView && m_alertView->isVisible())
        m_alertView->dismiss();
    // Gone first, then the handler: a handler may present something else at once.
    dismissViewControllerAnimated(false);
    action->perform();
}

void AlertController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // Covers the controller being taken away without a choice, which would leave the alert on the
    // screen.
    if (m_alertView && m_alertView->isVisible())
        m_alertView->dismiss();
}

} // namespace kit
