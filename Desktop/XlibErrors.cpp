/*
 * Puts a handler that reports and returns in place of Xlib's, and drops only a BadWindow for the
 * window recorded as closing. The handler goes in first, is given up once the video driver proves
 * not to be X, and learns the window's id just before that window is destroyed.
 */
#include "Desktop/XlibErrors.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>

// Kept out of the unity batches (CMakeLists.txt): Xlib's macros (None, Status, Bool...) would
// reach the sources compiled after it.
#if MIREL_XLIB_ERRORS
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace mirel::desktop {

#if MIREL_XLIB_ERRORS

namespace {

std::atomic<unsigned long> g_closingWindow {0};
char g_program[64] = "mirel";
XErrorHandler g_handlerBefore = nullptr;

int onXlibError(Display* display, XErrorEvent* error)
{
    const unsigned long closing = g_closingWindow.load();
    if (error->error_code == BadWindow && closing != 0 && error->resourceid == closing)
        return 0;
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: X error: %s (request %d.%d on 0x%lx); going on\n", g_program, text, error->request_code,
        error->minor_code, error->resourceid);
    // Xlib ignores the value; it is returning at all that lets the program go on.
    return 0;
}

} // namespace

void installXlibErrorHandler(const std::string& program)
{
    // A name longer than 63 characters is cut, with its ending zero kept.
    std::snprintf(g_program, sizeof g_program, "%s", program.c_str());
    g_handlerBefore = XSetErrorHandler(onXlibError);
}

void keepXlibErrorHandlerOnlyOnX(bool sdlStarted)
{
    // A failed start gives null here, which puts the earlier handler back just as another driver
    // does.
    const char* driver = sdlStarted ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!driver || std::strcmp(driver, "x11") != 0)
        XSetErrorHandler(g_handlerBefore);
}

void expectXlibErrorsForClosingWindow(SDL_Window* window)
{
    SDL_SysWMinfo system;
    // SDL reads the version from the struct before filling it, so it must be set first.
    SDL_VERSION(&system.version);
    if (window && SDL_GetWindowWMInfo(window, &system) && system.subsystem == SDL_SYSWM_X11)
        g_closingWindow = system.info.x11.window;
}

#else

void installXlibErrorHandler(const std::string&) {}
void keepXlibErrorHandlerOnlyOnX(bool) {}
void expectXlibErrorsForClosingWindow(SDL_Window*) {}

#endif

} // namespace mirel::desktop
