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
// - Frames of clear codes: 10 MB of them before a 1 x 1 frame's pixel, and a 1000 x 1000 frame
//   with as many as the bound on its compressed data lets through, by giflib alone and by ours.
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

// A frame of `side` x `side` pixels of index 0 whose data starts with `clearBytes` bytes of clear
// codes, as a file made to cost work is written: minimum code size 2 (3-bit codes), the pixels
// as literals with a clear code after every two, so every code stays 3 bits.
std::string clearCodeFrame(int side, size_t clearBytes)
{
    std::string data;
    std::uint32_t bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= std::uint32_t(code) << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8)
            data.push_back(static_cast<char>(bits & 255));
    };
    for (size_t i = 0; i < clearBytes * 8 / 3; ++i)
        put(4);
    const std::int64_t pixels = static_cast<std::int64_t>(side) * side;
    for (std::int64_t i = 0; i < pixels; ++i) {
        put(0);
        if (i % 2 == 1)
            put(4);
    }
    put(5);
    if (count > 0)
        data.push_back(static_cast<char>(bits & 255));
    auto le = [](int v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8 & 255)}; };
    std::string gif = "GIF89a" + le(side) + le(side) + std::string("\x81\0\0", 3) + std::string(12, '\0');
    gif += "\x2C" + le(0) + le(0) + le(side) + le(side) + std::string("\0\x02", 2);
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        gif += std::string(1, static_cast<char>(n)) + data.substr(at, n);
    }
    return gif + std::string(1, '\0') + ";";
}

// Argument 0: a 1 x 1 frame after 10 MB of clear codes (past the bound for its pixels);
// 1: a 1000 x 1000 frame with as many clear codes before its pixels as the bound lets through.
const std::string& clearCodeGif(int which)
{
    static const std::string tiny = clearCodeFrame(1, size_t{10} << 20);
    static const std::string full = [] {
        const std::int64_t pixels = 1000 * 1000, pixelBytes = pixels * 9 / 2 / 8 + 2;
        return clearCodeFrame(1000, static_cast<size_t>(kit::GifFrameReader::maxCodeBytes(pixels) - pixelBytes - 8));
    }();
    return which == 0 ? tiny : full;
}

// What giflib's own decoding costs (the kit decoded through it before): its table is wiped at
// every clear code.
void BM_ClearCodes_Giflib(benchmark::State& state)
{
    const std::string& gif = clearCodeGif(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MemoryReader reader{&gif};
        int error = 0;
        GifFileType* g = DGifOpen(&reader, readMemory, &error);
        if (!g || DGifSlurp(g) == GIF_ERROR)
            state.SkipWithError("giflib cannot read the frame");
        benchmark::DoNotOptimize(g->SavedImages);
        DGifCloseFile(g, &error);
    }
    state.counters["bytes"] = static_cast<double>(gif.size());
}
BENCHMARK(BM_ClearCodes_Giflib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

// The kit: argument 0 is refused by its layout before a pixel is decoded, 1 decodes.
void BM_ClearCodes_Kit(benchmark::State& state)
{
    const std::string& gif = clearCodeGif(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto image = kit::GifDecoder::decode(gif);
        if (static_cast<bool>(image) != (state.range(0) == 1))
            state.SkipWithError(image ? "decoded past the bound" : image.error().c_str());
        benchmark::DoNotOptimize(image);
    }
    state.counters["bytes"] = static_cast<double>(gif.size());
}
BENCHMARK(BM_ClearCodes_Kit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

BENCHMARK_MAIN();
