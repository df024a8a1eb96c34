#pragma once

#include "Kit/Core/SharedBytes.h"
#include "Kit/Graphics/ImageDecoder.h"

#include <string>
#include <string_view>

namespace kit {

// A picture as the app acts on it: its file's bytes, exactly as the server or the album gave
// them, with the address they came from. A decoded kit::Image is only what a view shows, and it
// may be less than the file (a cell's first frame of an animation, a JPEG read smaller, a frame
// of a playback); saving, sending, sharing, favouriting, keying and editing a picture take its
// file, never a decoded stand-in.
struct PictureFile {
    SharedBytes bytes;
    // Where the bytes came from: an http(s) address, or a made picture's key in the image cache.
    std::string address;

    bool empty() const { return !bytes || bytes->empty(); }
    std::string_view data() const { return bytesView(bytes); }
    ImageFormat format() const { return ImageDecoder::formatOf(data()); }
    // A GIF: an animation to be kept as its bytes (its frames read as they are needed).
    bool isGif() const { return format() == ImageFormat::Gif; }
};

} // namespace kit
