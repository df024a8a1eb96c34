#pragma once

#include "Kit/Graphics/DecodeOptions.h"

#include <cstdint>

namespace mirel {

// The limits for reading GIF bytes one frame at a time (played, saved frame by frame, or walked
// to be sent as they are), which holds one canvas and a frame or two however many frames there
// are: every frame within what one frame may cost (kit::limitsForOneFrame: any ordinary frame up
// to 4K; a few bytes declaring 6000 x 6000 are refused before anything is made), and all frames
// together bounded by the time reading them takes, not by memory: a thousand frames of 1080p,
// where a whole decode stops at a hundred million pixels (which a 5.5 s 1080p screen recording
// or a 1.4 s 4K one is over).
inline kit::DecodeLimits frameByFrameLimits()
{
    kit::DecodeLimits limits = kit::limitsForOneFrame(kit::DecodeLimits {});
    limits.maxTotalPixels = std::int64_t {1920} * 1080 * limits.maxFrames;
    return limits;
}

} // namespace mirel
