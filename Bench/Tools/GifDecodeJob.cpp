// The kit's GIF decoder alone as a program of its own, so a benchmark can time it as a whole
// process beside giflib's (`GiflibGifCopy --decode`): every frame of the file composed onto the
// reader's reused canvas, nothing else. It links the decoder and what it calls, not the text
// stack the caption job needs, as giflib's side links giflib alone.
//
//   GifDecodeJob IN.gif
#include "Bench/Tools/MappedFile.h"
#include "Kit/Graphics/GifDecoder.h"

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IN.gif\n", argv[0]);
        return 2;
    }
    const MappedFile file(argv[1]);
    auto reader = kit::GifFrameReader::open(file.bytes());
    if (!reader) {
        std::fprintf(stderr, "%s\n", reader.error().c_str());
        return 1;
    }
    // A pixel of every frame is read, so no frame's work can be left out.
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
