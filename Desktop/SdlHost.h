#pragma once

#include "Kit/UI/Hosts/ApplicationHost.h"
#include "Kit/UI/Hosts/HostInput.h"
#include "Kit/UI/Hosts/LaunchArguments.h"
#include "Kit/UI/Views/Renderer.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace mirel::desktop {

// The app in a desktop window on SDL2. The window opens at the device's full pixel size
// (points × scale), shrunk to fit the display, and keeps the proportions when resized; the
// screen is painted at the window's own density.
// The host sleeps in SDL_WaitEventTimeout until an event, a timer, the next frame of a moving
// picture on screen, or work posted to the main loop (which wakes it with SDL_PushEvent). It
// paints only when something on screen changed, a picture's frame is due, or an animation runs
// (then at the display's rate), and sends the window only the rectangles the renderer painted
// afresh. Focus, minimising and closing go to the application object.
class SdlHost : public kit::ApplicationHost {
public:
    // Initialises SDL's video and opens the window; none, with the reason, when either fails.
    static std::unique_ptr<SdlHost> create(const kit::LaunchArguments& arguments, std::string& whyNot);
    ~SdlHost() override;

    int run(kit::Application& app) override;

private:
    struct WakeState {
        std::atomic<bool> pending {false};
        std::uint32_t eventType = 0;
    };

    SdlHost() = default;
    void handle(const SDL_Event& event, kit::Application& app);
    void handleWindowEvent(const SDL_WindowEvent& event, kit::Application& app);
    void paintIfNeeded();
    // Copies the painted rectangles (all of the screen when `whole`) to the window's surface
    // and shows them.
    void present(const kit::Bitmap& bitmap, bool whole);
    // The window's size in drawing pixels.
    void outputSize(int& width, int& height) const;
    SDL_Rect screenPlacement() const;
    // Window coordinates to screen points; false outside the screen's picture.
    bool toScreenPoint(int x, int y, kit::Point& out) const;
    double waitSeconds() const;
    bool isShowing() const;
    void keyDown(const SDL_Keysym& key, kit::Application& app);
    void syncTextInput();

    kit::LaunchArguments m_arguments;
    SDL_Window* m_window = nullptr;
    kit::Renderer m_painter;
    kit::HostInput m_input;
    std::shared_ptr<WakeState> m_wake;
    std::uint64_t m_paintedGeneration = 0;
    double m_paintedDensity = 0;
    bool m_painted = false;
    // The window's surface was lost or shown afresh (resized, exposed): all of it is sent again.
    bool m_needsWholePresent = true;
    bool m_wasAnimating = false;
    double m_lastFrameTime = -1;
    int m_framesPresented = 0;
};

} // namespace mirel::desktop
