#pragma once

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/View.h"

#include <functional>
#include <memory>

namespace mirel {

// The viewer's bottom bar: a line along its top and four buttons with their labels under them
// (send, favourite, save, edit), the row centred.
class PreviewActionBar : public kit::View {
public:
    enum class Action { Send, Favourite, Save, Edit };

    using kit::View::View;
    const char* className() const override { return "PreviewActionBar"; }
    // A bar of the screen's width at `top`, 120 points high, its buttons built.
    static std::shared_ptr<PreviewActionBar> make(double width, double top);

    std::shared_ptr<kit::Button> sendButton, favoriteButton, saveButton, editButton;
    std::shared_ptr<kit::Label> sendLabel, favoriteLabel, saveLabel, editLabel;
    // Told which button was tapped.
    std::function<void(Action)> onAction;

    // Nothing acts on a placeholder: save and edit need a picture, send and favourite also its key
    // (the local lists file it by that; the viewer passes whether its act can wait for the key),
    // and a favourite cannot be made twice.
    void refresh(bool hasPicture, bool hasKey, bool isFavourite);
    // Fits the favourite label to its text, centred under its button.
    void refreshFavoriteLabelFrame();

private:
    void build();
    void tapped(Action action);
};

// The small menu under the "more" button: block the picture, report its author. Hidden at first.
class PreviewMenuView : public kit::View {
public:
    using kit::View::View;
    const char* className() const override { return "PreviewMenuView"; }
    // The menu for a screen `width` wide, below the navigation bar's right item.
    static std::shared_ptr<PreviewMenuView> make(double width);

    std::shared_ptr<kit::View> blockRow, reportRow;
    std::function<void()> onBlock, onReport;

    void toggle() { setHidden(!isHidden()); }

private:
    void build();
    void rowTapped(bool block);
};

} // namespace mirel
