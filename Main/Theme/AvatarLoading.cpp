/*
 * Resolves a path to an address and loads it over a placeholder, with the caller's string
 * remembering the last address. Clearing that string when there is no picture makes the next
 * address load afresh, even if it is the same one.
 */
#include "Main/Theme/AvatarLoading.h"

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Main/PostRows/PostRowLayout.h"

namespace mirel {

void showAvatar(kit::ImageView& view, std::string& shownAddress, std::string_view pathOrAddress)
{
    const std::string address = pictureAddress(pathOrAddress);
    if (address.empty()) {
        view.cancelImageLoad();
        view.setImage(kit::Image::named("avatar_holder.png"));
        shownAddress.clear();
    } else if (address != shownAddress) {
        shownAddress = address;
        view.setImageWithUrl(address, kit::Image::named("avatar_holder.png"));
    }
}

} // namespace mirel
