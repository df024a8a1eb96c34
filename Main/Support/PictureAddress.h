#pragma once

#include <string>
#include <string_view>

namespace mirel {

// Which hosts a picture named by the server may be loaded from.
enum class PictureHosts {
    // A path from the picture host, a web address from its own host: the community's posts,
    // threads, discussions, avatars and covers, which may name a picture anywhere on the web.
    Any,
    // The picture host only: a value that does not begin with the host's base is read as a path
    // on it, so a crafted record can never make the app ask another host. The new-pictures feed,
    // the picture wall and the viewer's pages of them, and the "我的" page's avatar.
    PictureHostOnly,
};

// The address a picture named by the server (a post's picture, an avatar, a theme's cover) is
// loaded from. The server names a picture by its path on the picture host ("art/face/1.png") or
// by a whole address. Surrounding blanks are dropped; an address on the picture host stands as
// it is; then, with PictureHosts::Any:
//   - a path is joined to the picture host's base, followed by `pathSuffix` (the host answers a
//     path with a suffix with a smaller copy);
//   - an http or https address stands as it is, whatever its host;
//   - anything else gives the empty text, which loads nothing: another scheme (file:, data:,
//     javascript:...), a path from the root or a protocol-relative address ("/etc/passwd",
//     "//host/x.png");
// and with PictureHosts::PictureHostOnly anything else is a path on the picture host.
// A value with a blank or control character inside gives the empty text. The result is always
// empty or an address the picture downloader accepts, so a caller can test it for empty and show
// its placeholder at once.
std::string pictureAddress(std::string_view pathOrAddress, PictureHosts hosts = PictureHosts::Any, std::string_view pathSuffix = {});

// Whether an address begins with the picture host's base.
bool isPictureHostAddress(std::string_view address);

} // namespace mirel
