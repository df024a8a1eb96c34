#pragma once

#include "Kit/UI/Views/Window.h"

#include <memory>

namespace kit { class TapGestureRecognizer; }

namespace mirel {

// The app's one overlay window for sheets and alerts: it covers the screen one level above the
// key window (as it was when the overlay was made), draws black at 0.7 over everything below,
// and carries a pop-up view in its middle. A tap on it closes it unless isClickPartHidden is
// set; buttons inside the pop-up keep their own taps.
class KXPopWindow : public kit::Window {
public:
    static std::shared_ptr<KXPopWindow> sharedWindow();

    // The frame argument is not used: the overlay always covers the screen.
    explicit KXPopWindow(const kit::Rect& frame = {});

    const char* className() const override { return "KXPopWindow"; }

    bool isClickPartHidden() const { return m_clickPartHidden; }
    void setIsClickPartHidden(bool hidden) { m_clickPartHidden = hidden; }

    // Fades in over 0.3 s; `hide` fades out and then hides. Added views stay in the window.
    void show();
    void hide();
    void tapRecognizerHandler(kit::GestureRecognizer& recognizer);

    void draw(kit::Canvas& canvas, const kit::Rect& rect) override;

    // Drops the shared overlay so the next sharedWindow() makes a new one.
    static void resetSharedWindowForTesting();

private:
    bool m_clickPartHidden = false;
    std::shared_ptr<kit::TapGestureRecognizer> m_tap;
};

} // namespace mirel
