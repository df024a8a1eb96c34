#pragma once

#include "Server/DecodeAllowance.h"

#include <optional>
#include <string>
#include <string_view>

namespace mirel::server {

// The picture host's small copies. A picture path followed by "@" and a size suffix names a
// copy of that picture made for a grid: kSquareSuffix asks for a square of at most
// kSquareSide pixels, cut from the middle of the picture scaled so that its shorter side fills
// it (never scaled up), as a JPEG. Lists load these rather than the pictures themselves.
class PictureVariants {
public:
    static constexpr const char* kSquareSuffix = "1e_300w_300h_1c_0i_1o_100q_1x.jpg";
    static constexpr int kSquareSide = 300;
    static constexpr double kQuality = 0.8;

    // The picture path a variant path names, and whether it names one this host makes.
    static std::optional<std::string> basePathOf(std::string_view path);

    enum class Outcome { Made, NotAPicture, Busy };
    struct Result {
        Outcome outcome = Outcome::NotAPicture;
        std::string bytes; // a JPEG when made
    };
    // The square copy of `original` (the picture's bytes), through a bounded cache keyed by the
    // variant path: a path always serves the same bytes. An animation's copy is cut from its
    // first frame, the only one decoded. Decodes share the upload decodes' allowance as `payer`
    // (whoever sent the picture, when known), so many copies asked at once wait their turn behind
    // other clients' or are told to come back (Busy).
    static Result square(const std::string& variantPath, const std::string& original, const DecodeAllowance::Asker& payer);
};

} // namespace mirel::server
