#pragma once

#include "Kit/UI/Views/View.h"

#include <memory>

namespace mirel {

// The red new-message dot, hidden, with its top left corner at `origin`: the tab bar shows it on
// "制图" and the template page on its newest tile, so both draw the same dot.
std::shared_ptr<kit::View> makeNewMessageCircle(kit::Point origin);

} // namespace mirel
