#pragma once

#include "Kit/UI/Controls/ImageView.h"
#include "Main/Support/PictureAddress.h"

#include <string>
#include <string_view>

namespace mirel {

// The picture an avatar or theme cover shows while it loads, when it fails and when there is
// none; the discussion's heads show the loading picture instead.
inline constexpr const char* kAvatarPlaceholder = "avatar_holder.png";
inline constexpr const char* kLoadingPlaceholder = "loading.png";

// Shows an avatar or a theme cover in `view`, named by the server as pictureAddress reads it
// with `hosts`: the placeholder when there is nothing to load (an earlier load cancelled),
// otherwise a load only when the address differs from the one `shownAddress` records, so a
// layout pass never starts the same load again. `shownAddress` is the caller's record of the
// address shown; it is kept up to date here. `arrived`, when given, hears of the load as
// ImageView reports it; a caller that wants a failed load tried again at its next pass clears
// `shownAddress` there.
void showAvatar(kit::ImageView& view, std::string& shownAddress, std::string_view pathOrAddress,
    PictureHosts hosts = PictureHosts::Any, kit::ImageLoadCompletion arrived = {},
    const char* placeholder = kAvatarPlaceholder);

} // namespace mirel
