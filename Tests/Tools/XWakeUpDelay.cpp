// Loaded into the app with LD_PRELOAD by window tests: SDL's wake-up messages (client messages it
// sends its own window over a second X connection when an event is added while it waits) reach
// the X server late, as one can on a busy machine, and as late as it can matter: each is held
// back until its window has been destroyed, then sent. A connection that closes first sends
// what it holds before it goes. Everything else goes straight to Xlib. (The app's loop never
// sleeps long, so the held messages only make it a little slower to react to posted work.)
//
// Whether SDL sends one at all depends on timing: only an event added while the main thread is
// inside SDL's wait for its display makes one. So the library makes one itself: the first time
// the main thread waits on a display connection this process opened (SDL's wait, in poll, with
// its window noted as the one to wake), it adds an event of a type of its own to SDL's queue,
// which makes SDL send its wake-up message there and then. The app ignores the event.

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct HeldMessage {
    Display* display;
    Window window;
    Bool propagate;
    long mask;
    XEvent event;
};

std::mutex g_mutex;
std::vector<HeldMessage> g_held;
std::set<Window> g_destroyed;
std::map<Display*, Atom> g_wakeAtoms; // the wake-up message's type, by connection
std::set<int> g_connections;          // the sockets of the displays open in this process
std::atomic<bool> g_heldOne {false};
thread_local bool t_causing = false;

template <class Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

Status realSendEvent(Display* display, Window window, Bool propagate, long mask, XEvent* event)
{
    static const auto send = real<Status (*)(Display*, Window, Bool, long, XEvent*)>("XSendEvent");
    return send(display, window, propagate, mask, event);
}

bool isWakeUp(Display* display, const XEvent& event)
{
    if (event.type != ClientMessage)
        return false;
    Atom wake = None;
    {
        std::lock_guard lock(g_mutex);
        if (auto known = g_wakeAtoms.find(display); known != g_wakeAtoms.end())
            wake = known->second;
    }
    if (wake == None) {
        wake = XInternAtom(display, "_SDL_WAKEUP", True);
        std::lock_guard lock(g_mutex);
        g_wakeAtoms[display] = wake;
    }
    return wake != None && event.xclient.message_type == wake;
}

// Sends and takes out the held messages that `which` picks. How many went to a window already
// destroyed is said on standard output, so a test knows the late messages were sent.
template <class Pick>
void release(Pick which)
{
    std::vector<HeldMessage> due;
    std::size_t late = 0;
    {
        std::lock_guard lock(g_mutex);
        for (auto it = g_held.begin(); it != g_held.end();) {
            if (which(*it)) {
                late += g_destroyed.count(it->window);
                due.push_back(*it);
                it = g_held.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Said first: the flush may already read the error that comes back.
    if (late > 0) {
        std::printf("x-wakeup-delay: %zu wake-up message%s sent after the window was destroyed\n", late, late == 1 ? "" : "s");
        std::fflush(stdout);
    }
    for (auto& message : due) {
        realSendEvent(message.display, message.window, message.propagate, message.mask, &message.event);
        XFlush(message.display);
    }
}

// True when the main thread is about to wait on a display connection while no wake-up message
// has been held yet.
bool isFirstWaitOnADisplay(const pollfd* fds, nfds_t count, int timeout)
{
    // Xlib's own waits for a reply are unbounded (-1); SDL's wait has the loop's time-out.
    if (count != 1 || timeout <= 0 || g_heldOne || t_causing || gettid() != getpid())
        return false;
    std::lock_guard lock(g_mutex);
    return g_connections.count(fds[0].fd) > 0;
}

// Adds an event of a type no one else uses to SDL's queue; while SDL waits, that sends its
// wake-up message to the window.
void causeWakeUp()
{
    t_causing = true;
    static const Uint32 type = SDL_RegisterEvents(1);
    if (type != static_cast<Uint32>(-1)) {
        SDL_Event event {};
        event.type = type;
        SDL_PushEvent(&event);
    }
    t_causing = false;
}

} // namespace

extern "C" Status XSendEvent(Display* display, Window window, Bool propagate, long mask, XEvent* event)
{
    if (!event || !isWakeUp(display, *event))
        return realSendEvent(display, window, propagate, mask, event);
    std::lock_guard lock(g_mutex);
    g_held.push_back({display, window, propagate, mask, *event});
    g_heldOne = true;
    static bool said = false;
    if (!std::exchange(said, true)) {
        std::printf("x-wakeup-delay: holding wake-up messages back\n");
        std::fflush(stdout);
    }
    return 1;
}

extern "C" int XDestroyWindow(Display* display, Window window)
{
    static const auto destroy = real<int (*)(Display*, Window)>("XDestroyWindow");
    int result = destroy(display, window);
    // The server has destroyed the window before the held messages are sent to it.
    XSync(display, False);
    {
        std::lock_guard lock(g_mutex);
        g_destroyed.insert(window);
    }
    release([window](const HeldMessage& message) { return message.window == window; });
    return result;
}

extern "C" Display* XOpenDisplay(const char* name)
{
    static const auto open = real<Display* (*)(const char*)>("XOpenDisplay");
    Display* display = open(name);
    if (display) {
        std::lock_guard lock(g_mutex);
        g_connections.insert(ConnectionNumber(display));
    }
    return display;
}

extern "C" int XCloseDisplay(Display* display)
{
    static const auto close = real<int (*)(Display*)>("XCloseDisplay");
    release([display](const HeldMessage& message) { return message.display == display; });
    {
        std::lock_guard lock(g_mutex);
        g_wakeAtoms.erase(display);
        g_connections.erase(ConnectionNumber(display));
    }
    return close(display);
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout)
{
    static const auto wait = real<int (*)(pollfd*, nfds_t, int)>("poll");
    if (isFirstWaitOnADisplay(fds, count, timeout))
        causeWakeUp();
    return wait(fds, count, timeout);
}
