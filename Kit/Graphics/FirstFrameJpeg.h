#pragma once

#include "Kit/Graphics/DecodeOptions.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kit {

class PixelBudget;

// Where FirstFrameJpeg gathers a picture whose rows do not arrive upright.
struct FirstFrameGathering {
    // The most its rows hold in memory: the whole upright frame when it fits, else a block
    // of rows at a time on its way to the scratch file (at most a few megabytes). 0: what
    // the budget's capacity leaves beside the decoder's own memory. Tests make it small.
    std::size_t inMemoryBytes = 0;
    // Where the scratch file is made; empty: the home's caches folder (ScratchFile::create).
    std::filesystem::path scratchFolder;
};

// The pinned JPEG encoding (JpegCodec::encode) of a picture file's first frame at the file's own
// size, upright, as decoding the frame whole and encoding it would make it, byte for byte, made
// without ever holding the whole frame: a camera photo larger than any frame a decode may make
// can still be encoded, and a 24-megapixel one costs a few megabytes, not a hundred.
//
// How the rows are had; the file is decoded once whatever its size or turn:
// - A JPEG or a PNG whose rows arrive top first and stay rows (no quarter or half turn) is fed
//   to the encoder a row at a time as it is decoded: one row is held.
// - Any other (a turned JPEG, an interlaced PNG) is gathered upright before it is fed: in memory
//   when the whole upright frame fits the budget beside what the decoder holds (a 24-megapixel
//   phone photo, 92 MiB); else set aside in a scratch file (ScratchFile), off the budget, a block
//   of a few megabytes of rows at a time, each written whole as the upright rectangle it lands in
//   (an interlaced PNG's passes each change the rows they touch in place), and read back a band
//   of upright rows at a time, one read per block the band crosses, as it is encoded.
// - A GIF's first frame is composed on its screen as a viewer shows it, which holds its canvas
//   (within the one-frame limits: at most 92 MiB).
// A progressive JPEG's decoder also holds the whole picture's coefficients while it reads.
// Everything held in memory is charged to the budget first (PixelBudget::acquire: a worker
// waits for room, the main thread never waits), and what the decoder held is given back as soon
// as the decode ends, before the rows are encoded.
class FirstFrameJpeg {
public:
    using Gathering = FirstFrameGathering;

    // `full`: a GIF's first frame is weighed by limitsForOneFrame(full); a JPEG or a PNG by what
    // a view's reduced read of it takes (the same files a cell, a tile and the viewer show: its
    // rows are read through, never held), see JpegCodec::readRows and PngCodec::readRows. An
    // error for data that is not a picture, damaged or over the limits, or a scratch file that
    // cannot be made or written. `abandoned`, when given, is asked before the decode and every
    // few rows of it and of the encode: true stops the work there, with the error
    // abandonedDecodeError (a key nobody waits for any more).
    static std::expected<void, std::string> encode(std::string_view file, double quality, const std::function<void(std::string_view bytes)>& write,
        PixelBudget& budget, const DecodeLimits& full = {}, const Gathering& gathering = {}, const std::function<bool()>& abandoned = {});

    // A JPEG of the first frame of at most `maxBytes` bytes (an upload the server takes): the
    // bytes encode() makes when they fit; else the frame upright at the largest of 1/2, 1/4,
    // 1/8... of its sides that fits (each block of pixels averaged), or an error when not even
    // one pixel does. Each try stops encoding as soon as its bytes pass `maxBytes` and encodes
    // a quarter of the pixels of the one before, so a camera photo over the limit takes one
    // more try; a picture read straight through decodes its file again for it, one gathered
    // upright (turned, interlaced, a GIF's frame) encodes what it gathered once. Holds what
    // encode() holds, and a reduced row.
    static std::expected<std::string, std::string> encodeWithin(std::string_view file, double quality, std::size_t maxBytes,
        PixelBudget& budget, const DecodeLimits& full = {}, const Gathering& gathering = {});

    // How many times the file was decoded by the last encode or encodeWithin on this thread (1
    // when it was read, more when encodeWithin read it straight through again), and whether its
    // rows were set aside in a scratch file; tests read them.
    static int decodePassesForTesting();
    static bool rowsSetAsideForTesting();
};

} // namespace kit
