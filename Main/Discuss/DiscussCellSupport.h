#pragma once

#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace mirel {

// A picture by name standing in a text, with its bounds relative to the baseline.
kit::AttributedString discussTag(const char* picture, kit::Rect bounds);

// The nickname line of a head post or floor header: the founder's badge `badge` and a space
// for the role "founder", the name in 14 points grey, and "(楼主)" in blue when `starter`.
kit::AttributedString discussNickLine(const std::string& role, const char* badge, const std::string& name, bool starter);

// A token an act's closure holds for as long as the act is under way: when the last copy goes
// (the act ran, or its file or key could not be had and it never will), `ended` runs on the
// main thread. A button disabled while its act is under way comes back this way whatever the
// act's outcome.
std::shared_ptr<const void> whileUnderWay(std::function<void()> ended);

} // namespace mirel
