// The caption job as a program of its own, so a benchmark can time it as a whole process the
// way it times ImageMagick: read a GIF file, put a caption on every frame, write the GIF file.
//
//   CaptionGifJob IN.gif OUT.gif TEXT POINT-SIZE BOTTOM-MARGIN
//       the caption (bold, white with a black outline of 8 % of the size) centred above the
//       bottom margin, drawn once into an overlay of the frame size; then the maker's job on
//       the file's bytes, frame by frame, written out as the frames are ready.
//   CaptionGifJob --decode IN.gif
//       every frame decoded onto the reused canvas, nothing else (the decoder alone).
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/TextLayout.h"
#include "Main/Make/MadePicture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

kit::ImagePtr captionOverlay(int width, int height, const std::string& text, double pointSize, double bottomMargin)
{
    kit::TextAttributes attributes;
    attributes.font = kit::Font::boldSystem(pointSize);
    attributes.foregroundColor = kit::Color::white();
    attributes.strokeColor = kit::Color::black();
    attributes.strokeWidth = -8; // percent of the font size: filled and outlined
    kit::TextLayout layout(kit::AttributedString(text, attributes));
    kit::Bitmap out = kit::Bitmap::make(width, height);
    {
        kit::Canvas canvas(out, 1.0);
        const kit::Size s = layout.size();
        canvas.drawText(layout, {(width - s.width) / 2, height - bottomMargin - s.height});
    }
    return kit::Image::make(std::move(out), 1.0);
}

int decodeOnly(const char* path)
{
    const std::string bytes = readFile(path);
    auto reader = kit::GifFrameReader::open(bytes);
    if (!reader) {
        std::fprintf(stderr, "%s\n", reader.error().c_str());
        return 1;
    }
    std::uint64_t sum = 0;
    for (;;) {
        auto read = (*reader)->next();
        if (!read) {
            std::fprintf(stderr, "%s\n", read.error().c_str());
            return 1;
        }
        if (!*read)
            break;
        sum += (*reader)->canvas().pixels[(*reader)->canvas().pixels.size() / 2];
    }
    std::printf("%d frames (%llu)\n", (*reader)->framesRead(), static_cast<unsigned long long>(sum));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--decode")
        return decodeOnly(argv[2]);
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s IN.gif OUT.gif TEXT POINT-SIZE BOTTOM-MARGIN | --decode IN.gif\n", argv[0]);
        return 2;
    }
    const std::string bytes = readFile(argv[1]);
    const auto size = kit::ImageDecoder::declaredPixelSize(bytes);
    if (!size) {
        std::fprintf(stderr, "not a picture\n");
        return 1;
    }
    auto overlay = captionOverlay(static_cast<int>(size->width), static_cast<int>(size->height), argv[3], std::atof(argv[4]), std::atof(argv[5]));
    std::ofstream out(argv[2], std::ios::binary);
    auto done = mirel::MadePictureRendering::captionGifData(bytes, *overlay, 0,
        [&](std::string_view ready) { out.write(ready.data(), static_cast<std::streamsize>(ready.size())); });
    out.close();
    if (!done || !out) {
        std::fprintf(stderr, "%s\n", done ? "cannot write the file" : done.error().c_str());
        return 1;
    }
    return 0;
}
