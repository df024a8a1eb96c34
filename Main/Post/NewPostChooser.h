#pragma once

#include "Main/Openings/NewPostOpening.h"
#include "Main/Post/SelectThemeWindow.h"

#include <memory>

namespace kit {
class ViewController;
}

namespace mirel {

class FatieViewController;

// The owner's side of the post-kind chooser for a screen with a new-post button: shows the
// chooser over the screen, hides it on a tap on the dimmed area, and on a choice hides it and
// pushes the new-post screen with the kind onto the screen's navigation stack: on the square's
// board "大杂烩" (1), or on the opener's theme when a theme page opened it. One chooser shows
// at a time; it lives while it shows.
class NewPostChooser : public SelectPlaceWindowTapClickDelegate, public std::enable_shared_from_this<NewPostChooser> {
public:
    static void show(kit::ViewController& host, const NewPostContext& context);
    // The chooser on screen, if any.
    static std::shared_ptr<NewPostChooser> current();

    NewPostChooser(std::weak_ptr<kit::ViewController> host, NewPostContext context);
    ~NewPostChooser() override;

    const std::shared_ptr<SelectThemeWindow>& window() const { return m_window; }
    // The new-post screen a kind opens, set up as its opener wants it.
    static std::shared_ptr<FatieViewController> makeScreen(const NewPostContext& context, std::int64_t kind);

    void selectPlaceWindowTapClick() override;
    void selectTableViewCell(std::int64_t kind) override;

private:
    void hide();

    std::weak_ptr<kit::ViewController> m_host;
    NewPostContext m_context;
    std::shared_ptr<SelectThemeWindow> m_window;
};

} // namespace mirel
