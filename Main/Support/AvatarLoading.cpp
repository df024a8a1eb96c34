/*
 * Resolves the given path or address, then either puts the view back to its placeholder or starts
 * a load, using the caller's record to tell whether that load was already asked for.
 */
#include "Main/Support/AvatarLoading.h"

#include "Kit/Graphics/Image.h"

namespace mirel {

void showAvatar(kit::ImageView& view, std::string& shownAddress, std::string_view pathOrAddress, PictureHosts hosts,
    kit::ImageLoadCompletion arrived, const char* placeholder)
{
    const std::string address = pictureAddress(pathOrAddress, hosts);
    if (address.empty()) {
        // Cancelled first, so a load still under way cannot replace the placeholder set next.
        view.cancelImageLoad();
        view.setImage(kit::Image::named(placeholder));
        shownAddress.clear();
    } else if (address != shownAddress) {
        // Recorded before the load starts, so an `arrived` that clears the record during the call
        // below is not overwritten.
        shownAddress = address;
        view.setImageWithUrl(address, kit::Image::named(placeholder), std::move(arrived));
    }
}

} // namespace mirel
