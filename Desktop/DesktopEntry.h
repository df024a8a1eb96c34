#pragma once

#include "Kit/UI/Hosts/ApplicationMain.h"

namespace mirel::desktop {

// The desktop program's part of the start: the app's configuration (config.json in the home,
// --config, --api) and the SDL window.
kit::ApplicationEntry desktopEntry();

} // namespace mirel::desktop
