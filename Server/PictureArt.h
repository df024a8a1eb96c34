#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::server {

// A picture as the picture host serves it.
struct ServedPicture {
    std::string bytes;
    std::string contentType;
};

// The sample server's own artwork, drawn with Cairo from the picture's path: simple faces,
// gradients and shapes that make plausible reaction pictures, templates with a free caption
// band, theme covers, avatars and animated templates. The same path always gives the same bytes.
//
// Paths: art/<kind>/<seed>.<ext>, kinds:
//   tpl (400x400 PNG template), thumb (160x160 PNG), anim (240x240 animated GIF template),
//   animthumb (120x120 animated GIF), face (96x96 PNG avatar), cover (300x300 PNG theme cover),
//   label (200x200 PNG label cover), photo (PNG or GIF, a size that depends on the seed).
class PictureArt {
public:
    static std::optional<ServedPicture> render(std::string_view path);
    // Whether the path names one of the pictures above (without drawing it).
    static bool exists(std::string_view path);
    // render() through a cache of recent pictures (thread-safe), with a cap on how many draw at
    // once. The cache is bounded in count and bytes: any seed makes a picture, so a client could
    // otherwise fill memory with them. When no drawing slot frees up within kRenderWaitSeconds,
    // it gives nothing and sets *busy.
    static constexpr double kRenderWaitSeconds = 5;
    static std::optional<ServedPicture> cachedRender(const std::string& path, bool* busy = nullptr);

    // The caption rectangle (x1, y1, x2, y2, in pixels) that the template of this seed leaves
    // free, so the fixtures' "position" and the drawn band agree.
    static std::array<int, 4> templateCaptionRect(std::int64_t seed);
    static std::array<int, 4> animatedCaptionRect();
    // Pixel size of a photo of this seed.
    static std::array<int, 2> photoSize(std::int64_t seed);
};

} // namespace mirel::server
