// The maker's whole GIF job, side by side with ImageMagick doing the same on the same frames:
// an animated template (GIF bytes) is decoded into full frames, a caption (white with a black
// outline, the pinned Noto CJK face) goes on every frame, and the result is encoded as a GIF.
//
// Ours: the caption is drawn once with the kit into an overlay and composited onto each frame,
// then kit::GifEncoder writes the frames. ImageMagick: `convert template.gif -coalesce
// -font <the same face file> -pointsize ... -stroke black -strokewidth ... -annotate ...
// -layers optimize out.gif`, timed as a whole command.
//
// Each side's PSNR is measured against its own exact composite (the captioned frames before
// GIF quantisation: ours from the kit, ImageMagick's from the same command writing raw RGBA),
// over every frame's colour channels. Time is wall-clock (median of the runs) and processor
// time (user and system, all threads); a busy machine moves the second one least.
//
// Also the caption maker's refit of the font size on a keystroke, for a 30-character caption.
//
// Not a Google Benchmark program: one run prints a table. Options: --runs N (ours, default 5),
// --magick-runs N (default 2), --magick off (ours only), --phases on (our
// job's parts on standard error), --keep DIR (leave the files there).
#include "Bench/BenchSupport.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/TextLayout.h"
#include "Main/Make/CaptionFitting.h"
#include "Support/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kFontFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
const char* const kCaption = "今天也要加油鸭";

struct Template {
    const char* name;
    int frames, size;
};

// A small deterministic hash of three numbers, for texture and grain.
std::uint32_t hash3(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    std::uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ h >> 15;
}

// A photo-like clip: a lit scene the camera slowly pans over, a soft subject moving through it,
// and sensor grain, so nearly every pixel changes from frame to frame as in a filmed template.
std::vector<kit::Bitmap> clip(int count, int size)
{
    std::vector<kit::Bitmap> out;
    const double unit = size / 240.0;
    for (int t = 0; t < count; ++t) {
        kit::Bitmap f = kit::Bitmap::make(size, size);
        const double pan = t * 0.8 * unit, light = 0.85 + 0.15 * std::sin(t * 0.15);
        const double cx = size * (0.3 + 0.4 * (0.5 + 0.5 * std::sin(t * 0.11))), cy = size * (0.45 + 0.1 * std::cos(t * 0.17));
        const double radius = 45 * unit;
        for (int y = 0; y < size; ++y) {
            std::uint8_t* row = f.row(y);
            for (int x = 0; x < size; ++x) {
                const double u = (x + pan) / unit, v = y / unit;
                double r = 120 + 60 * std::sin(u * 0.021 + 0.3) + 30 * std::sin(v * 0.033 + u * 0.012);
                double g = 110 + 50 * std::sin(v * 0.027 + 1.1) + 25 * std::cos(u * 0.041 - v * 0.009);
                double b = 100 + 70 * std::cos(u * 0.017 + v * 0.023) + 20 * std::sin(u * 0.09) * std::sin(v * 0.07);
                const double dx = (x - cx) / radius, dy = (y - cy) / (radius * 1.2), d2 = dx * dx + dy * dy;
                const double subject = std::exp(-d2 * d2 * 1.5);
                r = r * (1 - subject) + (225 - 25 * dy) * subject;
                g = g * (1 - subject) + (170 - 20 * dy) * subject;
                b = b * (1 - subject) + (140 - 10 * dx) * subject;
                const double grain = static_cast<int>(hash3(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(t)) % 9) - 4;
                auto channel = [&](double c) { return static_cast<std::uint8_t>(std::clamp(c * light + grain, 0.0, 255.0)); };
                row[x * 4 + 0] = channel(b);
                row[x * 4 + 1] = channel(g);
                row[x * 4 + 2] = channel(r);
                row[x * 4 + 3] = 255;
            }
        }
        out.push_back(std::move(f));
    }
    return out;
}

struct Caption {
    double pointSize, strokeWidth, bottomMargin;
};

Caption captionFor(int size) { return {size * 0.1, size * 0.1 * 0.08, size * 0.05}; }

// The caption drawn once, centred near the bottom, into a transparent overlay of the frame size.
kit::Bitmap overlay(int size, const Caption& caption)
{
    kit::TextAttributes attributes;
    attributes.font = kit::Font::boldSystem(caption.pointSize);
    attributes.foregroundColor = kit::Color::white();
    attributes.strokeColor = kit::Color::black();
    attributes.strokeWidth = -8; // percent of the font size: filled and outlined
    kit::TextLayout layout(kit::AttributedString(kCaption, attributes));
    kit::Bitmap out = kit::Bitmap::make(size, size);
    kit::Canvas canvas(out, 1.0);
    const kit::Size s = layout.size();
    canvas.drawText(layout, {(size - s.width) / 2, size - caption.bottomMargin - s.height});
    return out;
}

// Premultiplied "over": what the maker does to every frame.
void composite(kit::Bitmap& frame, const kit::Bitmap& over)
{
    for (int y = 0; y < frame.height; ++y) {
        std::uint8_t* d = frame.row(y);
        const std::uint8_t* s = over.row(y);
        for (int x = 0; x < frame.width * 4; x += 4) {
            const unsigned a = s[x + 3];
            if (a == 0)
                continue;
            for (int c = 0; c < 4; ++c)
                d[x + c] = static_cast<std::uint8_t>(s[x + c] + (d[x + c] * (255 - a) + 127) / 255);
        }
    }
}

double cpuSecondsOfThisProcess()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Mean squared error over the colour channels of every frame, as PSNR in dB. `b` is straight
// RGBA bytes, frame after frame (ImageMagick's raw output) or, with fromBitmaps, our frames.
double psnr(const std::vector<kit::Bitmap>& a, const std::vector<kit::Bitmap>& b)
{
    double sum = 0;
    size_t count = 0;
    for (size_t f = 0; f < std::min(a.size(), b.size()); ++f)
        for (int y = 0; y < a[f].height; ++y)
            for (int x = 0; x < a[f].width * 4; x += 4)
                for (int c = 0; c < 3; ++c) {
                    const double d = double(a[f].row(y)[x + c]) - double(b[f].row(y)[x + c]);
                    sum += d * d;
                    ++count;
                }
    if (a.size() != b.size() || count == 0)
        return 0;
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

// Raw RGBA frames (ImageMagick's `rgba:` output) as opaque bitmaps.
std::vector<kit::Bitmap> readRgba(const fs::path& file, int size)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frameBytes = static_cast<size_t>(size) * size * 4;
    std::vector<kit::Bitmap> out;
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        kit::Bitmap f = kit::Bitmap::make(size, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data() + at + (static_cast<size_t>(y) * size + x) * 4);
                std::uint8_t* d = f.row(y) + x * 4;
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
            }
        out.push_back(std::move(f));
    }
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The maker's refit while a 30-character caption is typed into a 300 x 60 point label (style 2,
// outlined bold), one character a keystroke, as the screen does on each edit. The sequence is
// typed 1 + `rounds` times (the first also loads the faces and is left out). Wall-clock and the
// thread's processor time, which a preempted call on a busy machine does not inflate.
struct Refit {
    std::vector<double> wall30, cpu30, wallAll, cpuAll; // milliseconds
    float finalSize = 0;
};

Refit refitWhileTyping(int rounds)
{
    const std::string caption = "今天也要加油鸭明天也要加油鸭后天也要加油鸭大后天也要加油鸭啊"; // 30 characters
    const kit::Size label{300, 60};
    const int style = 2;
    Refit r;
    for (int round = 0; round <= rounds; ++round) {
        float size = mirel::CaptionFitting::firstFontSize(label, "", style);
        for (size_t characters = 1; characters <= 30; ++characters) {
            const std::string text = caption.substr(0, characters * 3); // three UTF-8 bytes each
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = bench::threadMilliseconds();
            size = mirel::CaptionFitting::refitFontSize(size, text, style, label);
            const double cpu = bench::threadMilliseconds() - cpuStart;
            const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (round == 0)
                continue;
            r.wallAll.push_back(wall);
            r.cpuAll.push_back(cpu);
            if (characters == 30) {
                r.wall30.push_back(wall);
                r.cpu30.push_back(cpu);
            }
        }
        r.finalSize = size;
    }
    return r;
}

double slowest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

struct Result {
    double wall = 0, cpu = 0, psnr = 0;
    size_t bytes = 0;
};

Result ours(const std::string& templateGif, int size, int runs, bool phases)
{
    const Caption caption = captionFor(size);
    std::vector<double> walls, cpus;
    std::string gif;
    std::vector<kit::Bitmap> exact;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSecondsOfThisProcess();
        auto image = kit::GifDecoder::decode(templateGif);
        if (!image) {
            std::fprintf(stderr, "template does not decode: %s\n", image.error().c_str());
            return {};
        }
        const auto decoded = std::chrono::steady_clock::now();
        const kit::Bitmap over = overlay(size, caption);
        std::vector<kit::Bitmap> frames = (*image)->frames();
        for (auto& f : frames)
            composite(f, over);
        const auto captioned = std::chrono::steady_clock::now();
        auto encoded = kit::GifEncoder::encode(frames, (*image)->delays(), 0);
        if (phases) {
            auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
            std::fprintf(stderr, "  %d px: decode %.0f ms, caption %.0f ms, encode %.0f ms\n", size, ms(start, decoded), ms(decoded, captioned),
                ms(captioned, std::chrono::steady_clock::now()));
        }
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpus.push_back(cpuSecondsOfThisProcess() - cpuStart);
        if (!encoded) {
            std::fprintf(stderr, "encoding failed: %s\n", encoded.error().c_str());
            return {};
        }
        gif = std::move(*encoded);
        exact = std::move(frames);
    }
    Result r{median(walls), median(cpus), 0, gif.size()};
    auto back = kit::GifDecoder::decode(gif);
    if (back)
        r.psnr = psnr((*back)->frames(), exact);
    return r;
}

std::vector<std::string> magickCaptionArguments(int size)
{
    const Caption c = captionFor(size);
    auto number = [](double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    };
    return {"-coalesce", "-font", kFontFile, "-pointsize", number(c.pointSize), "-fill", "white", "-stroke", "black",
        "-strokewidth", number(c.strokeWidth), "-gravity", "south", "-annotate", "+0+" + number(c.bottomMargin), kCaption};
}

std::optional<Result> magick(const std::string& program, const fs::path& dir, const fs::path& templateFile, int size, int runs)
{
    const fs::path out = dir / "magick.gif", raw = dir / "magick-exact.rgba";
    std::vector<std::string> argv = {program, templateFile.string()};
    for (auto& a : magickCaptionArguments(size))
        argv.push_back(a);
    std::vector<std::string> exactArgv = argv;
    argv.insert(argv.end(), {"-layers", "optimize", out.string()});
    exactArgv.insert(exactArgv.end(), {"-depth", "8", "rgba:" + raw.string()});

    std::vector<double> walls, cpus;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        kit::test::ChildProcess child(argv);
        auto status = child.wait(600);
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!status || *status != 0 || !child.cpuMs()) {
            std::fprintf(stderr, "ImageMagick failed: %s\n", child.output().c_str());
            return std::nullopt;
        }
        cpus.push_back(*child.cpuMs() / 1000);
    }
    kit::test::ChildProcess exact(exactArgv);
    if (auto status = exact.wait(600); !status || *status != 0)
        return std::nullopt;

    Result r{median(walls), median(cpus), 0, static_cast<size_t>(fs::file_size(out))};
    std::ifstream in(out, std::ios::binary);
    std::string gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto back = kit::GifDecoder::decode(gif);
    if (back)
        r.psnr = psnr((*back)->frames(), readRgba(raw, size));
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5, magickRuns = 2;
    bool withMagick = true, phases = false;
    std::optional<fs::path> keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--magick-runs")
            magickRuns = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--keep")
            keep = argv[i + 1];
        else if (key == "--phases")
            phases = std::string(argv[i + 1]) == "on";
        else if (key == "--magick")
            withMagick = std::string(argv[i + 1]) != "off";
    }
    // The Debian binary itself, not whatever `convert` comes first on PATH.
    std::string program = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "";
    if (program.empty())
        if (auto found = kit::test::ChildProcess::which("convert"))
            program = found->string();
    const fs::path dir = keep ? *keep : fs::temp_directory_path() / ("caption-gif-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    std::printf("| template | who | time, wall (median) | processor time | PSNR against the exact composite | size |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Template& t : {Template{"40 frames, 240 x 240", 40, 240}, Template{"100 frames, 480 x 480", 100, 480}}) {
        // The template as the server would hand it over: a GIF of the clip (delays of 0.07 s).
        const auto templateGif = kit::GifEncoder::encode(clip(t.frames, t.size), std::vector<double>(static_cast<size_t>(t.frames), 0.07), 0);
        if (!templateGif) {
            std::fprintf(stderr, "cannot make the template\n");
            return 1;
        }
        const fs::path templateFile = dir / ("template-" + std::to_string(t.size) + ".gif");
        std::ofstream(templateFile, std::ios::binary) << *templateGif;

        const Result k = ours(*templateGif, t.size, runs, phases);
        std::printf("| %s | kit | %.0f ms | %.0f ms | %.1f dB | %.0f KB |\n", t.name, k.wall * 1000, k.cpu * 1000, k.psnr, k.bytes / 1024.0);
        std::fflush(stdout);
        if (!withMagick)
            continue;
        if (program.empty()) {
            std::printf("| %s | ImageMagick | not installed | | | |\n", t.name);
            continue;
        }
        if (auto m = magick(program, dir, templateFile, t.size, magickRuns)) {
            std::printf("| %s | ImageMagick | %.0f ms | %.0f ms | %.1f dB | %.0f KB |\n", t.name, m->wall * 1000, m->cpu * 1000, m->psnr, m->bytes / 1024.0);
            std::printf("| %s | kit against ImageMagick | %.1fx faster (processor time %.1fx less) | | %+.1f dB | %+.0f %% |\n", t.name,
                m->wall / k.wall, m->cpu / k.cpu, k.psnr - m->psnr, (double(k.bytes) / double(m->bytes) - 1) * 100);
        } else
            std::printf("| %s | ImageMagick | failed | | | |\n", t.name);
        std::fflush(stdout);
    }
    if (!keep)
        fs::remove_all(dir);

    const Refit refit = refitWhileTyping(40);
    std::printf("\n| refit on a keystroke, 300 x 60 label, typed 40 times (size at the end: %.0f) | median | slowest, wall-clock | slowest, processor time |\n",
        refit.finalSize);
    std::printf("|---|---|---|---|\n");
    std::printf("| the 30th character | %.2f ms | %.2f ms | %.2f ms |\n", median(refit.wall30), slowest(refit.wall30), slowest(refit.cpu30));
    std::printf("| any of the 30 characters | %.2f ms | %.2f ms | %.2f ms |\n", median(refit.wallAll), slowest(refit.wallAll), slowest(refit.cpuAll));
    return 0;
}
