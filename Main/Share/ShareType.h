#pragma once

#include <cstdint>

namespace mirel {

// The share sheets' buttons. The values are the buttons' tags; any integer converts unchanged.
enum ShareType : std::int64_t {
    ShareTypeWeChat = 2,        // WeChat chat
    ShareTypeWeChatMoment = 3,  // WeChat timeline
    ShareTypeQQ = 4,            // QQ chat
    ShareTypeQzone = 5,         // Qzone
    ShareTypeSaveToAlbum = 8,   // save to the photo album
};

} // namespace mirel
