#pragma once

#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Geometry.h"

#include <string>

namespace kit {
class ImageView;
}

namespace mirel {

// The address a discussion picture or avatar is loaded from: an http or https address as it
// stands, a path completed with the picture host's base; anything else (another scheme, a
// local path) gives the empty text, and nothing is loaded.
std::string discussPictureAddress(const std::string& text);

// Loads an avatar into `view` with the loading picture meanwhile; an address that may not be
// loaded leaves the placeholder.
void loadDiscussAvatar(kit::ImageView& view, const std::string& avatar);

// A picture by name standing in a text, with its bounds relative to the baseline.
kit::AttributedString discussTag(const char* picture, kit::Rect bounds);

// The nickname line of a head post or floor header: the founder's badge `badge` and a space
// for the role "founder", the name in 14 points grey, and "(楼主)" in blue when `starter`.
kit::AttributedString discussNickLine(const std::string& role, const char* badge, const std::string& name, bool starter);

} // namespace mirel
