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
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file's bytes mapped rather than read: a read would first clear a buffer of the file's
// size and then copy into it, fresh memory both times.
class MappedFile {
public:
    explicit MappedFile(const char* path)
    {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            void* at = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (at != MAP_FAILED)
                m_data = static_cast<const char*>(at), m_size = static_cast<std::size_t>(st.st_size);
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (m_data)
            ::munmap(const_cast<char*>(m_data), m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::string_view bytes() const { return {m_data ? m_data : "", m_size}; }

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
};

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
    const MappedFile file(path);
    const std::string_view bytes = file.bytes();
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
    const MappedFile file(argv[1]);
    const std::string_view bytes = file.bytes();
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
