#include "Desktop/SdlHost.h"

#include "Desktop/XlibErrors.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Hosts/Application.h"
#include "Kit/UI/Hosts/ApplicationMain.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/ViewAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace mirel::desktop {

namespace {

constexpr double kFrameSeconds = 1.0 / 60;
// Moving pictures' frames are shown on ticks this far apart, so the frames of several pictures
// due close together are painted and shown in one go rather than one wake-up each (a picture's
// frame comes at most a tick late; GIF delays are rarely under two ticks).
constexpr double kPictureTickSeconds = 1.0 / 30;

// The first picture tick at or after `t`.
double pictureTick(double t)
{
    return std::isfinite(t) ? std::ceil(t / kPictureTickSeconds - 1e-9) * kPictureTickSeconds : t;
}
// Room left on the display for the window's frame and the desktop's panels.
constexpr double kDisplayWidthShare = 0.95;
constexpr double kDisplayHeightShare = 0.92;

std::string sdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

} // namespace

std::unique_ptr<SdlHost> SdlHost::create(const kit::LaunchArguments& arguments, std::string& whyNot)
{
    // The click that brings the window forward is also a touch, as a tap on a phone would be.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The screen is painted on the CPU already; the window only needs the changed pixels copied
    // to its surface and shown. A GPU-backed window surface costs a third of a second or more
    // for loading and setting up the OpenGL driver, more than the whole rest of the start.
    // SDL_FRAMEBUFFER_ACCELERATION in the environment still chooses.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
#if defined(__SANITIZE_ADDRESS__)
    // SDL's session-bus connection (for the input method) is kept by libdbus until the process
    // ends; the leak checker is not to count it.
    __lsan_disable();
#endif
    installXlibErrorHandler(arguments.program);
    int started = SDL_Init(SDL_INIT_VIDEO);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    keepXlibErrorHandlerOnlyOnX(started == 0);
    if (started != 0) {
        whyNot = sdlError("cannot start SDL video");
        return nullptr;
    }
    std::unique_ptr<SdlHost> host(new SdlHost());
    host->m_arguments = arguments;

    const auto& screen = kit::Screen::main();
    int pixelWidth = static_cast<int>(std::lround(screen.bounds().width() * screen.scale()));
    int pixelHeight = static_cast<int>(std::lround(screen.bounds().height() * screen.scale()));
    SDL_Rect usable {};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 && SDL_GetDisplayBounds(0, &usable) != 0)
        usable = {0, 0, pixelWidth, pixelHeight};
    double fit = std::min({1.0, usable.w * kDisplayWidthShare / pixelWidth, usable.h * kDisplayHeightShare / pixelHeight});
    int width = std::max(1, static_cast<int>(std::lround(pixelWidth * fit)));
    int height = std::max(1, static_cast<int>(std::lround(pixelHeight * fit)));

    host->m_window = SDL_CreateWindow("Mirel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
    if (!host->m_window) {
        whyNot = sdlError("cannot open a window");
        return nullptr;
    }
    if (!SDL_GetWindowSurface(host->m_window)) {
        whyNot = sdlError("cannot draw into the window");
        return nullptr;
    }
    SDL_SetWindowMinimumSize(host->m_window, std::max(1, width / 4), std::max(1, height / 4));

    host->m_wake = std::make_shared<WakeState>();
    host->m_wake->eventType = SDL_RegisterEvents(1);
    if (host->m_wake->eventType == static_cast<std::uint32_t>(-1)) {
        whyNot = sdlError("cannot register the wake event");
        return nullptr;
    }
    // Work posted from any thread wakes the window's loop. One wake event at a time is enough:
    // the loop runs everything queued when it wakes.
    kit::RunLoop::main().setWakeHandler([wake = host->m_wake] {
        if (wake->pending.exchange(true))
            return;
        SDL_Event event {};
        event.type = wake->eventType;
        if (SDL_PushEvent(&event) != 1)
            wake->pending = false;
    });
    SDL_StopTextInput();
    std::printf("%s: %gx%g points at scale %g in a %dx%d window (%d%%)\n", arguments.program.c_str(), screen.bounds().width(),
        screen.bounds().height(), screen.scale(), width, height, static_cast<int>(std::lround(fit * 100)));
    std::fflush(stdout);
    return host;
}

SdlHost::~SdlHost()
{
    kit::RunLoop::main().setWakeHandler({});
    if (m_window) {
        expectXlibErrorsForClosingWindow(m_window);
        SDL_DestroyWindow(m_window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void SdlHost::outputSize(int& width, int& height) const { SDL_GetWindowSizeInPixels(m_window, &width, &height); }

SDL_Rect SdlHost::screenPlacement() const
{
    int outputWidth = 0, outputHeight = 0;
    outputSize(outputWidth, outputHeight);
    const auto& screen = kit::Screen::main();
    double pixelWidth = screen.bounds().width() * screen.scale(), pixelHeight = screen.bounds().height() * screen.scale();
    double fit = std::min(outputWidth / pixelWidth, outputHeight / pixelHeight);
    int w = std::max(1, static_cast<int>(std::lround(pixelWidth * fit)));
    int h = std::max(1, static_cast<int>(std::lround(pixelHeight * fit)));
    return {(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}

bool SdlHost::toScreenPoint(int x, int y, kit::Point& out) const
{
    int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
    SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
    outputSize(outputWidth, outputHeight);
    if (windowWidth <= 0 || windowHeight <= 0)
        return false;
    // Window coordinates and drawing pixels differ on displays that scale windows.
    double px = (x + 0.5) * outputWidth / windowWidth, py = (y + 0.5) * outputHeight / windowHeight;
    SDL_Rect place = screenPlacement();
    kit::Rect bounds = kit::Screen::main().bounds();
    out = {(px - place.x) / place.w * bounds.width(), (py - place.y) / place.h * bounds.height()};
    return out.x >= 0 && out.y >= 0 && out.x < bounds.width() && out.y < bounds.height();
}

void SdlHost::paintIfNeeded()
{
    // Nothing is seen of a minimised or hidden window; it is painted again when it comes back.
    if (!isShowing())
        return;
    bool animating = kit::ViewAnimation::hasActiveAnimations();
    // The screen is painted at the window's own density, so the picture goes to the window
    // pixel for pixel: sharper than shrinking the device's pixels, and less to paint.
    SDL_Rect place = screenPlacement();
    double density = place.w / kit::Screen::main().bounds().width();
    double now = kit::Clock::now();
    bool changed = !m_painted || kit::Renderer::displayGeneration() != m_paintedGeneration || density != m_paintedDensity;
    // One more frame after the last animation ends, so the screen rests at the end values.
    bool finishing = m_wasAnimating && !animating;
    m_wasAnimating = animating;
    bool frameDue = animating && (m_lastFrameTime < 0 || now - m_lastFrameTime >= kFrameSeconds * 0.9);
    // A moving picture on screen whose next frame has come.
    bool pictureDue = now >= pictureTick(m_painter.nextFrameTime());
    if (changed || frameDue || pictureDue || finishing) {
        const kit::Bitmap& bitmap = m_painter.renderScreen(density);
        // Whatever changed while painting (the layout pass) is in this picture.
        m_paintedGeneration = kit::Renderer::displayGeneration();
        m_paintedDensity = density;
        m_painted = true;
        m_lastFrameTime = kit::Clock::now();
        if (!m_painter.lastDamage().empty() || m_needsWholePresent)
            present(bitmap, m_needsWholePresent || m_painter.lastPaintWasFull());
    } else if (m_needsWholePresent && m_painted) {
        present(m_painter.renderScreen(density), true);
    }
}

void SdlHost::present(const kit::Bitmap& bitmap, bool whole)
{
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    if (!surface)
        return;
    // Cairo's ARGB32 is a native-endian 32-bit word, which is SDL's ARGB8888. The screen
    // picture is opaque, so it is copied without blending.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(bitmap.pixels.data()), bitmap.width,
        bitmap.height, 32, bitmap.stride, SDL_PIXELFORMAT_ARGB8888);
    if (!source)
        return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    const int left = (surface->w - bitmap.width) / 2, top = (surface->h - bitmap.height) / 2;
    std::vector<SDL_Rect> shown;
    if (whole) {
        // Black around the screen's picture when the window's proportions differ.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_Rect to {left, top, bitmap.width, bitmap.height};
        SDL_BlitSurface(source, nullptr, surface, &to);
    } else {
        for (const auto& r : m_painter.lastDamage()) {
            SDL_Rect from {r.x, r.y, r.width, r.height};
            SDL_Rect to {left + r.x, top + r.y, r.width, r.height};
            SDL_BlitSurface(source, &from, surface, &to);
            shown.push_back(to); // clipped to the surface by the blit
        }
    }
    SDL_FreeSurface(source);
    if (whole)
        SDL_UpdateWindowSurface(m_window);
    else if (!shown.empty())
        SDL_UpdateWindowSurfaceRects(m_window, shown.data(), static_cast<int>(shown.size()));
    m_needsWholePresent = false;
    ++m_framesPresented;
}

bool SdlHost::isShowing() const
{
    int outputWidth = 0, outputHeight = 0;
    outputSize(outputWidth, outputHeight);
    return !(SDL_GetWindowFlags(m_window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) && outputWidth > 0 && outputHeight > 0;
}

double SdlHost::waitSeconds() const
{
    double wait = kit::RunLoop::main().secondsUntilNextTimer();
    if (isShowing()) {
        double now = kit::Clock::now();
        if (kit::ViewAnimation::hasActiveAnimations())
            wait = std::min(wait, m_lastFrameTime + kFrameSeconds - now);
        wait = std::min(wait, pictureTick(m_painter.nextFrameTime()) - now);
    }
    // Never sleep long: a lost wake-up costs at most this much.
    return std::clamp(wait, 0.0, 0.5);
}

int SdlHost::run(kit::Application& app)
{
    auto& loop = kit::RunLoop::main();
    loop.runPending();
    while (!app.isTerminated()) {
        paintIfNeeded();
        if (m_arguments.exitAfterFirstFrame && m_framesPresented > 0) {
            std::printf("%s: first frame after %.1f ms\n", m_arguments.program.c_str(), kit::secondsSinceProcessStart() * 1000);
            std::fflush(stdout);
            app.terminate();
            break;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(waitSeconds() * 1000)))) {
            handle(event, app);
            while (!app.isTerminated() && SDL_PollEvent(&event))
                handle(event, app);
        }
        if (app.isTerminated())
            break;
        loop.runPending();
        syncTextInput();
    }
    m_input.cancelTouches();
    return 0;
}

void SdlHost::keyDown(const SDL_Keysym& key, kit::Application& app)
{
    bool command = (key.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
    switch (key.sym) {
    case SDLK_q:
        if (command)
            app.terminate();
        break;
    case SDLK_v:
        if (command && SDL_HasClipboardText()) {
            if (char* text = SDL_GetClipboardText()) {
                m_input.paste(text);
                SDL_free(text);
            }
        }
        break;
    case SDLK_BACKSPACE:
        m_input.key(kit::HostInput::Key::Backspace);
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        m_input.key(kit::HostInput::Key::Return);
        break;
    case SDLK_ESCAPE:
        m_input.key(kit::HostInput::Key::Escape);
        break;
    default:
        break;
    }
}

void SdlHost::syncTextInput()
{
    // The input method is on only while a text input has the focus.
    bool wanted = kit::HostInput::wantsText();
    if (wanted != static_cast<bool>(SDL_IsTextInputActive())) {
        if (wanted)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
}

void SdlHost::handle(const SDL_Event& event, kit::Application& app)
{
    if (event.type == m_wake->eventType) {
        m_wake->pending = false;
        return;
    }
    kit::Point p;
    switch (event.type) {
    case SDL_QUIT:
        app.terminate();
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(event.window, app);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && toScreenPoint(event.button.x, event.button.y, p))
            m_input.pointerDown(p);
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.state & SDL_BUTTON_LMASK) {
            toScreenPoint(event.motion.x, event.motion.y, p);
            m_input.pointerMove(p);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
            toScreenPoint(event.button.x, event.button.y, p);
            m_input.pointerUp(p);
        }
        break;
    case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        if (!toScreenPoint(x, y, p))
            break;
        double dx = event.wheel.preciseX, dy = event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            dx = -dx;
            dy = -dy;
        }
        m_input.wheel(p, dx, dy);
        break;
    }
    case SDL_KEYDOWN:
        keyDown(event.key.keysym, app);
        break;
    case SDL_TEXTINPUT:
        m_input.text(event.text.text);
        break;
    case SDL_TEXTEDITING:
        m_input.composition(event.edit.text);
        break;
    default:
        break;
    }
}

void SdlHost::handleWindowEvent(const SDL_WindowEvent& event, kit::Application& app)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        app.setHostFocused(true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        m_input.cancelTouches();
        app.setHostFocused(false);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        m_input.cancelTouches();
        app.setHostMinimised(true);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
        app.setHostMinimised(false);
        m_needsWholePresent = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        m_needsWholePresent = true;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        app.terminate();
        break;
    default:
        break;
    }
}

} // namespace mirel::desktop
