/*
 * Builds the picture viewer's bottom bar and its small menu from code, and turns taps on them into
 * callbacks that the owner assigns. Both views come from a static make(), which constructs the
 * view and then runs build() to create the subviews and bind their handlers. A tap travels through
 * a weakly bound handler to tapped() or rowTapped(), which call the owner's function if one is
 * set. The bar's enabled states and favourite label change only through refresh(), which needs the
 * built controls.
 */
#include "Main/Preview/PreviewBars.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

namespace {

constexpr const char* kFavouriteText = "收藏";
constexpr const char* kIsFavouriteText = "已收藏";

} // namespace

// MARK: The bottom bar

std::shared_ptr<PreviewActionBar> PreviewActionBar::make(double width, double top)
{
    // build() runs once make_shared has returned, so the handlers it binds refer to a bar that a
    // shared_ptr already owns.
    auto bar = std::make_shared<PreviewActionBar>(kit::Rect {0, top, width, 120});
    bar->build();
    return bar;
}

void PreviewActionBar::build()
{
    setBackgroundColor(kit::Color::white());
    double W = width();
    auto line = std::make_shared<kit::View>(kit::Rect {0, 0, W, 0.5});
    line->setBackgroundColor(rgbaColor(212, 212, 212, 1));
    addSubview(line);
    // Each entry points at the member fields to fill, so the loop can create the controls and
    // store them where refresh() finds them.
    struct Item {
        std::shared_ptr<kit::Button>* button;
        std::shared_ptr<kit::Label>* label;
        const char* image;
        const char* text;
        Action action;
    } items[] = {
        {&sendButton, &sendLabel, "p_send.png", "发送", Action::Send},
        {&favoriteButton, &favoriteLabel, "p_collection.png", kFavouriteText, Action::Favourite},
        {&saveButton, &saveLabel, "download.png", "保存到本地", Action::Save},
        {&editButton, &editLabel, "_editor.png", "编辑", Action::Edit},
    };
    for (int k = 0; k < 4; ++k) {
        const Item& item = items[k];
        // Four 55-point buttons at a step of 82 span 3 * 82 + 55 = 301 points. With W = 375 they
        // start at 37, 119, 201 and 283, and the last ends at 338, leaving 37 on either side.
        auto button = std::make_shared<kit::Button>(kit::Rect {(W - 301) / 2 + k * 82, 24, 55, 55});
        button->setImage(kit::Image::named(item.image));
        button->setAdjustsImageWhenHighlighted(false);
        // The weak binding keeps a button from holding its own bar alive; the action is fixed here
        // because tapped() receives nothing else.
        button->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &PreviewActionBar::tapped, item.action));
        addSubview(button);
        auto label = std::make_shared<kit::Label>();
        label->setFont(kit::Font::boldSystem(12));
        label->setTextColor(rgbaColor(100, 100, 100, 1));
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setText(item.text);
        kit::Size size = UIUtilTool::calculationTextSizeWithFont(kit::Font::boldSystem(12), std::string(item.text));
        // The x of 0 is provisional: the label first needs its measured width, then setCenterX
        // moves it under the button.
        label->setFrame({0, 24 + 55 + 5, size.width, size.height});
        label->setCenterX(button->centerX());
        addSubview(label);
        *item.button = button;
        *item.label = label;
    }
}

void PreviewActionBar::tapped(Action action)
{
    if (onAction)
        onAction(action);
}

// With a picture but no key, save and edit are enabled while send and favourite stay disabled.
void PreviewActionBar::refresh(bool hasPicture, bool hasKey, bool isFavourite)
{
    sendButton->setEnabled(hasPicture && hasKey);
    saveButton->setEnabled(hasPicture);
    editButton->setEnabled(hasPicture);
    favoriteButton->setEnabled(hasPicture && hasKey && !isFavourite);
    // The filled star says the picture is collected; a button disabled for any other reason (no
    // picture yet, no key) shows its own star dimmed, never claiming a collect that was not made.
    favoriteButton->setImage(isFavourite ? kit::Image::named("p_collection1.png") : nullptr, kit::ControlStateDisabled);
    // The text has to change before the frame is refitted, since the refit measures the text the
    // label holds.
    favoriteLabel->setText(isFavourite ? kIsFavouriteText : kFavouriteText);
    refreshFavoriteLabelFrame();
}

void PreviewActionBar::refreshFavoriteLabelFrame()
{
    // Measures with the same bold 12 font that build() gave the label; a different one would yield
    // a frame that doesn't fit. The top is taken from the send label to keep the row level.
    kit::Size size = UIUtilTool::calculationTextSizeWithFont(kit::Font::boldSystem(12), favoriteLabel->text());
    favoriteLabel->setFrame({0, sendLabel->top(), size.width, size.height});
    favoriteLabel->setCenterX(favoriteButton->centerX());
}

// MARK: The menu

std::shared_ptr<PreviewMenuView> PreviewMenuView::make(double width)
{
    // The 102-point menu starts at width - 107, which leaves 5 points on the right: 268 to 370 on
    // a 375-point screen. Its height is the 9-point arrow plus two rows of 42.
    auto menu = std::make_shared<PreviewMenuView>(kit::Rect {width - 107, 5, 102, 93});
    menu->build();
    return menu;
}

void PreviewMenuView::build()
{
    setHidden(true);
    auto arrow = std::make_shared<kit::ImageView>(kit::Image::named("tanchuangangle.png"));
    arrow->setFrame({65, 0, 22, 9});
    addSubview(arrow);
    auto panel = std::make_shared<kit::View>(kit::Rect {0, 9, 102, 84});
    panel->setCornerRadius(3);
    // Without clipping, the square rows and the dividing line could draw over the rounded corners.
    panel->setClipsToBounds(true);
    panel->setBackgroundColor(rgbaColor(57, 57, 57, 1));
    addSubview(panel);
    const char* titles[] = {"屏蔽此内容", "举报"};
    for (int i = 0; i < 2; ++i) {
        auto row = std::make_shared<kit::View>(kit::Rect {0, i * 42.0, 102, 42});
        auto label = std::make_shared<kit::Label>(kit::Rect {12, 0, 90, 42});
        label->setText(titles[i]);
        label->setTextColor(kit::Color::white());
        label->setFont(kit::Font::system(15));
        row->addSubview(label);
        auto tap = std::make_shared<kit::TapGestureRecognizer>();
        // The row's meaning is captured by value as a bool, because the loop counter is gone by
        // the time a tap arrives.
        tap->addTarget(this, kit::bindWeak(this, [block = i == 0](PreviewMenuView& self, kit::GestureRecognizer& g) {
            if (g.state() == kit::GestureState::Ended)
                self.rowTapped(block);
        }));
        row->addGestureRecognizer(tap);
        panel->addSubview(row);
        (i == 0 ? blockRow : reportRow) = row;
    }
    // Added after the rows so that it lies on top of them, along the upper edge of the second row.
    auto line = std::make_shared<kit::View>(kit::Rect {0, 42, 102, 1});
    line->setBackgroundColor(rgbaColor(129, 129, 129, 1));
    panel->addSubview(line);
}

void PreviewMenuView::rowTapped(bool block)
{
    // The rows' own actions leave the menu as it is.
    auto& action = block ? onBlock : onReport;
    if (action)
        action();
}

} // namespace mirel
