#pragma once

#include <string>
#include <string_view>

namespace kit {
class ImageView;
} // namespace kit

namespace mirel {

// Shows an avatar or a theme cover, given as the server's path or address, in a reused cell's
// image view: the placeholder when there is none (an earlier load cancelled), otherwise a load
// only when the address differs from the one `shownAddress` records, so a layout pass never
// starts the same load again.
void showAvatar(kit::ImageView& view, std::string& shownAddress, std::string_view pathOrAddress);

} // namespace mirel
