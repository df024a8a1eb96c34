#pragma once

#include <string>

struct SDL_Window;

namespace mirel::desktop {

// The program's own handler of X errors while SDL runs on X. Xlib's default prints the error and
// exits with status 1, whatever the app was doing. SDL sends its window a wake-up message over
// a second X connection when an event comes in while it waits (the key that quits, say); when
// the window is destroyed before the X server takes that message, the server answers BadWindow,
// which Xlib reads only while SDL shuts down, and a run the app ended well would end 1. That
// error, for the program's own window once it is being destroyed, is expected and dropped; any
// other is said on standard error and the app goes on, as a failed request of a window spoils
// at most what it was drawing. (Without Xlib in the build these do nothing.)

// Before SDL starts its video: SDL's X driver keeps the handler it finds and puts it back
// before it closes its connections, which is when a late error is read.
void installXlibErrorHandler(const std::string& program);
// Once SDL has started (or failed to): the handler stays only when SDL runs on X.
void keepXlibErrorHandlerOnlyOnX(bool sdlStarted);
// Just before the window is destroyed: a BadWindow for it is expected from now on.
void expectXlibErrorsForClosingWindow(SDL_Window* window);

} // namespace mirel::desktop
