#pragma once

#include "Kit/Graphics/AnimationPlayback.h"
#include "Kit/Graphics/Image.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit::test {

// 0xAARRGGBB of a pixel as stored (premultiplied).
std::uint32_t pixelAt(const Bitmap& bitmap, int x, int y);
void setPixel(Bitmap& bitmap, int x, int y, std::uint32_t argbPremultiplied);
// A bitmap filled by fn(x, y) -> 0xAARRGGBB (premultiplied).
Bitmap makeBitmap(int width, int height, const std::function<std::uint32_t(int, int)>& fn);
// Largest difference of any channel between two bitmaps of the same size; 256 when sizes differ.
int maxChannelDifference(const Bitmap& a, const Bitmap& b);
// Peak signal-to-noise ratio in dB over the colour channels of opaque bitmaps (infinity when equal).
double psnr(const Bitmap& a, const Bitmap& b);
// A smooth, noisy, photo-like picture that changes with `t`.
Bitmap photoLikeFrame(int width, int height, int t);
// The bitmap limited to a palette of `colors` colours, as a GIF frame is.
Bitmap limitColors(const Bitmap& source, int colors);
// Frames of a photo-like GIF template (each frame limited to `templateColors` colours) with
// letter-like white strokes outlined in black drawn over the bottom of every frame, as the
// picture maker produces.
std::vector<Bitmap> captionedGifFrames(int width, int height, int count, int templateColors);
// A progressive JPEG of one grey 8 x 8 block in `scans` scans (at least 1): its DC scan, then the
// same band of AC coefficients sent again and again, each scan one end-of-band code, as a file
// of thousands of cheap scans is made.
std::string progressiveJpegOfScans(int scans);
// GIF bytes that declare a logical screen of `screenWidth` x `screenHeight` and `frames` frames
// of `frameWidth` x `frameHeight` at its corner, whose data is one pixel each (a larger frame is
// cut short: only its declared size is read before its data). A few dozen bytes, whatever
// they declare.
std::string gifDeclaring(int screenWidth, int screenHeight, int frames, int frameWidth = 1, int frameHeight = 1);
// An ordinary GIF of a `width` x `height` screen (a screen recording's size): a first frame
// covering it, its left half `left` and its right half `right` (0xRRGGBB), then `frames` - 1
// frames of 16 x 16 in another colour at its corner. Made by giflib's encoder; a few kilobytes.
// A screen of its own size when given (a frame larger than the screen is what no ordinary file
// has).
std::string ordinaryGif(int width, int height, std::uint32_t left, std::uint32_t right, int frames = 2, int screenWidth = 0, int screenHeight = 0);

// Each pixel the mean of the factor x factor block of `whole` it covers (a part block at the
// right and bottom edges), rounded: what a picture read `factor` times smaller must hold.
Bitmap meanOfBlocks(const Bitmap& whole, int factor);

// The JPEG with an EXIF block saying how its pixels must be turned (Orientation 1 to 8).
std::string withExifOrientation(const std::string& jpeg, int orientation);
// `bitmap` as an interlaced PNG (Adam7), written by libpng itself: the kit's encoder writes none.
std::string interlacedPng(const Bitmap& bitmap);
// `bitmap` (opaque) as a progressive JPEG of libjpeg's own scans (10 for colour), as cameras and
// the web write them; chroma sampled 4:2:0 as a phone writes it, or kept whole (4:4:4).
std::string progressiveJpeg(const Bitmap& bitmap, int quality = 85, bool fullChroma = false);

// A plain-colour PNG of `width` x `height` (`colour` as makeBitmap takes it).
std::string plainPng(int width, int height, std::uint32_t colour = 0xFF2266AAu);

// A plain-colour JPEG (0xRRGGBB) of any size, written a row at a time (an 8000 x 6000 photo is a
// small file and never a bitmap in memory).
std::string plainJpeg(int width, int height, std::uint32_t rgb);

// A PNG or JPEG with the size its header declares replaced (PNG's IHDR, its CRC made right
// again; a JPEG's baseline or progressive frame header): its data stays that of the small picture it was, so
// it lies about its size in a few hundred bytes.
std::string pictureDeclaring(std::string bytes, std::uint32_t width, std::uint32_t height);

// Plays `playback` on the manual clock as a view on screen would, each frame at its delay once
// it is decoded, until it has shown `position` (loops * frames + the frame's index) or tried
// `maxFrames` frames; answers the position reached.
long long playUntilPosition(AnimationPlayback& playback, long long position, int maxFrames = 400);

// How far the process's resident memory rose above where it was while `work` ran (its peak,
// read from the system), in bytes: what a decode allocated and wrote, pages reserved and never
// written not counted. Nothing where that cannot be read truly: under the address sanitizer
// (whose allocator and shadow pages weigh differently) or where the peak cannot be reset.
std::optional<std::int64_t> peakResidentGrowth(const std::function<void()>& work);

} // namespace kit::test
