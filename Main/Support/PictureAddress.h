#pragma once

#include <string>
#include <string_view>

namespace mirel {

// The address a picture named by the server (a post's picture, an avatar, a theme's cover) is
// loaded from. The server names a picture by its path on the picture host ("art/face/1.png") or,
// now and then, by a whole web address. Surrounding blanks are dropped, then:
//   - a path is joined to the picture host's base, followed by `pathSuffix` (the host answers a
//     path with a suffix with a smaller copy);
//   - an http or https address is taken as it stands, whatever its host;
//   - anything else gives the empty text, which loads nothing: another scheme (file:, data:,
//     javascript:...), a path from the root or a protocol-relative address ("/etc/passwd",
//     "//host/x.png"), or a value with a blank or control character inside.
// The result is always empty or an address the picture downloader accepts, so a caller can test
// it for empty and show its placeholder at once.
std::string pictureAddress(std::string_view pathOrAddress, std::string_view pathSuffix = {});

} // namespace mirel
