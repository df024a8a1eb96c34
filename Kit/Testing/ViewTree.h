#pragma once

#include <string>

namespace kit {
class View;
}

namespace kit::driver {

// A short text picture of a view tree, one view a line, indented by depth:
//   Label #200 (0,0,100,44) "热门" hidden alpha=0.5
// Frames are in the superview's coordinates; default values are left out.
std::string dumpViewTree(const View& root);

} // namespace kit::driver
