// Decoding and encoding animated GIFs.
//
// - A 100-frame 240 x 240 GIF of a still background with a moving block (little changes from
//   frame to frame), decoded into full frames; a 40-frame one encoded with palettes and
//   frame-difference optimisation.
// - A photo-like filmed clip of 100 frames at 480 x 480 in two forms: as our encoder writes it
//   (changed rectangles with transparency, a palette per frame) and as full frames dithered to
//   one fixed palette. Each is decoded by giflib alone (DGifSlurp: every frame's palette
//   indices, nothing composed) and by ours, frame by frame onto one reused canvas (what the
//   caption job does) and whole (every composed frame kept, as a picture for the screen).
#include "Bench/PhotoClip.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstring>

namespace {

// A detailed still background with a bouncing block, as a typical reaction GIF changes little
// from frame to frame.
std::vector<kit::Bitmap> frames(int count, int width, int height)
{
    kit::Bitmap background = kit::Bitmap::make(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t r = static_cast<std::uint32_t>(x * 255 / width), g = static_cast<std::uint32_t>(y * 255 / height);
            std::uint32_t b = static_cast<std::uint32_t>(128 + 100 * std::sin((x ^ y) * 0.05));
            std::uint32_t v = 0xFF000000u | r << 16 | g << 8 | b;
            std::memcpy(background.row(y) + x * 4, &v, 4);
        }
    std::vector<kit::Bitmap> out;
    for (int t = 0; t < count; ++t) {
        kit::Bitmap f = background;
        const int bx = static_cast<int>((width - 40) * (0.5 + 0.5 * std::sin(t * 0.3))), by = static_cast<int>((height - 40) * (0.5 + 0.5 * std::cos(t * 0.2)));
        for (int y = by; y < by + 40; ++y)
            for (int x = bx; x < bx + 40; ++x) {
                std::uint32_t v = 0xFFFFFF00u - static_cast<std::uint32_t>(t);
                std::memcpy(f.row(y) + x * 4, &v, 4);
            }
        out.push_back(std::move(f));
    }
    return out;
}

int appendBytes(GifFileType* gif, const GifByteType* bytes, int length)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return length;
}

// Full frames, each dithered (Floyd-Steinberg) to one palette of 6 x 7 x 6 levels, written with
// giflib: how a dithering tool writes a filmed clip.
std::string ditheredFullFrames(const std::vector<kit::Bitmap>& clip)
{
    const int w = clip.front().width, h = clip.front().height;
    std::vector<GifColorType> colours;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                colours.push_back({static_cast<GifByteType>(r * 51), static_cast<GifByteType>(g * 255 / 6), static_cast<GifByteType>(b * 51)});
    colours.resize(256, GifColorType{0, 0, 0});
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, w, h, 8, 0, map);
    const unsigned char loop[] = {1, 0, 0};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    std::vector<float> err(static_cast<size_t>(w + 2) * 3 * 2);
    for (const kit::Bitmap& f : clip) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 7, NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
        std::fill(err.begin(), err.end(), 0.0f);
        for (int y = 0; y < h; ++y) {
            float* cur = err.data() + static_cast<size_t>(y % 2) * (w + 2) * 3;
            float* next = err.data() + static_cast<size_t>((y + 1) % 2) * (w + 2) * 3;
            std::fill(next, next + (w + 2) * 3, 0.0f);
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = f.row(y) + x * 4;
                float want[3] = {p[2] + cur[(x + 1) * 3], p[1] + cur[(x + 1) * 3 + 1], p[0] + cur[(x + 1) * 3 + 2]};
                const int levels[3] = {6, 7, 6};
                int q[3];
                for (int c = 0; c < 3; ++c)
                    q[c] = std::clamp(static_cast<int>(std::lround(want[c] * (levels[c] - 1) / 255.0f)), 0, levels[c] - 1);
                line[static_cast<size_t>(x)] = static_cast<GifPixelType>((q[0] * 7 + q[1]) * 6 + q[2]);
                for (int c = 0; c < 3; ++c) {
                    const float e = want[c] - q[c] * 255.0f / (levels[c] - 1);
                    cur[(x + 2) * 3 + c] += e * 7 / 16;
                    next[x * 3 + c] += e * 3 / 16;
                    next[(x + 1) * 3 + c] += e * 5 / 16;
                    next[(x + 2) * 3 + c] += e / 16;
                }
            }
            EGifPutLine(gif, line.data(), w);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

struct MemoryReader {
    const std::string* bytes;
    size_t at = 0;
};

int readMemory(GifFileType* gif, GifByteType* out, int length)
{
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(length), r->bytes->size() - r->at);
    std::memcpy(out, r->bytes->data() + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

const std::string& photoClipGif(bool dithered)
{
    static const std::vector<kit::Bitmap> clip = bench::photoClip(100, 480);
    static const std::string ours = *kit::GifEncoder::encode(clip, std::vector<double>(100, 0.07), 0);
    static const std::string full = ditheredFullFrames(clip);
    return dithered ? full : ours;
}

void BM_GifDecode100Frames(benchmark::State& state)
{
    const auto gif = *kit::GifEncoder::encode(frames(100, 240, 240), std::vector<double>(100, 0.05), 0);
    for (auto _ : state) {
        auto image = kit::GifDecoder::decode(gif);
        benchmark::DoNotOptimize(image);
    }
    state.counters["bytes"] = static_cast<double>(gif.size());
}
BENCHMARK(BM_GifDecode100Frames)->Unit(benchmark::kMillisecond);

void BM_GifEncode40Frames(benchmark::State& state)
{
    const auto input = frames(40, 240, 240);
    size_t size = 0;
    for (auto _ : state) {
        auto gif = kit::GifEncoder::encode(input, std::vector<double>(40, 0.1), 0);
        size = gif->size();
        benchmark::DoNotOptimize(gif);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_GifEncode40Frames)->Unit(benchmark::kMillisecond);

// Argument 0: the clip as our encoder writes it; 1: full frames, dithered.
void BM_PhotoClip480_Giflib(benchmark::State& state)
{
    const std::string& gif = photoClipGif(state.range(0) == 1);
    for (auto _ : state) {
        MemoryReader reader{&gif};
        int error = 0;
        GifFileType* g = DGifOpen(&reader, readMemory, &error);
        if (!g || DGifSlurp(g) == GIF_ERROR)
            state.SkipWithError("giflib cannot read the clip");
        benchmark::DoNotOptimize(g->SavedImages);
        DGifCloseFile(g, &error);
    }
    state.counters["bytes"] = static_cast<double>(gif.size());
}
BENCHMARK(BM_PhotoClip480_Giflib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PhotoClip480_KitFrameByFrame(benchmark::State& state)
{
    const std::string& gif = photoClipGif(state.range(0) == 1);
    for (auto _ : state) {
        auto reader = kit::GifFrameReader::open(gif);
        while (*(*reader)->next())
            benchmark::DoNotOptimize((*reader)->canvas().pixels.data());
    }
}
BENCHMARK(BM_PhotoClip480_KitFrameByFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PhotoClip480_KitWhole(benchmark::State& state)
{
    const std::string& gif = photoClipGif(state.range(0) == 1);
    for (auto _ : state) {
        auto image = kit::GifDecoder::decode(gif);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_PhotoClip480_KitWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
