// The maker's whole GIF job, side by side with ImageMagick and with giflib, each side a whole
// process from a GIF file to a written GIF file, started afresh for every run:
//
// - ours: build/CaptionGifJob, the maker's caption job on the file's bytes (the caption drawn
//   once with the kit into an overlay, then frame by frame: decoded onto a reused canvas, the
//   overlay drawn over it, quantised and compressed by the GIF writer, written out);
// - the app's own save as the user makes it: build/MakerSaveJob, the caption maker
//   (EditViewController) opened on the template in a fresh app home on the 375 x 667 screen at
//   scale 2, the caption typed, then a tap on "保存" (saveClick: the caption drawn at the frame's
//   pixels, the job on the template's shared bytes, the written file's first frame read back for
//   the key and the result screen's still, the album, the image cache's file, the made-list row),
//   waited for until the result screen is pushed; beside it the same caption job linked against
//   the app (build/CaptionGifJobLinked: the app's libraries loaded, the template's bytes mapped);
// - ImageMagick as it comes: `convert in.gif -coalesce -font <the same face file> -pointsize ...
//   -stroke black -strokewidth ... -annotate ... -layers optimize out.gif`, and the same with
//   `+dither` before `-layers optimize` (smaller and closer to the picture than its default);
// - the floor: build/GiflibGifCopy, giflib decoding every frame and encoding it again with no
//   pixel work at all; and each decoder alone (ours, build/GifDecodeJob, linking the kit's decoder
//   and what it calls; giflib's) reading every frame.
//
// The runs of every side take turns, so a change in the machine's load falls on all of them.
// Figures: the median wall-clock time (with the fastest and slowest run), the median processor
// time (user and system, every thread) and the median peak resident memory, as the kernel
// reports them for the child to build/PeakMemory, which starts it. Quality: PSNR against each side's own exact composite (the
// captioned frames before GIF quantisation: ours drawn with the kit here, ImageMagick's from the
// same command writing raw RGBA), over every frame's colour channels.
//
// Templates: a photo-like filmed clip of 40 frames at 300 x 300 and of 100 frames at 480 x 480
// (generated here and encoded as GIFs with delays of 0.07 s), and an animated template of the
// sample server's catalogue.
//
// Also the caption maker's refit of the font size on a keystroke, for a 30-character caption.
//
// Not a Google Benchmark program: one run prints tables. Options: --runs N (every side, default
// 5), --magick off (no ImageMagick), --keep DIR (leave the files there).
#include "Bench/BenchSupport.h"
#include "Bench/PhotoClip.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/TextLayout.h"
#include "Main/Make/CaptionFitting.h"
#include "Server/PictureArt.h"
#include "Support/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kFontFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
const char* const kCaption = "今天也要加油鸭";

struct Caption {
    double pointSize, strokeWidth, bottomMargin;
};

Caption captionFor(int size) { return {size * 0.1, size * 0.1 * 0.08, size * 0.05}; }

std::string number(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// The caption drawn as CaptionGifJob draws it, for our exact composite.
kit::ImagePtr overlay(int width, int height, const Caption& caption)
{
    kit::TextAttributes attributes;
    attributes.font = kit::Font::boldSystem(caption.pointSize);
    attributes.foregroundColor = kit::Color::white();
    attributes.strokeColor = kit::Color::black();
    attributes.strokeWidth = -8;
    kit::TextLayout layout(kit::AttributedString(kCaption, attributes));
    kit::Bitmap out = kit::Bitmap::make(width, height);
    {
        kit::Canvas canvas(out, 1.0);
        const kit::Size s = layout.size();
        canvas.drawText(layout, {(width - s.width) / 2, height - caption.bottomMargin - s.height});
    }
    return kit::Image::make(std::move(out), 1.0);
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Mean squared error over the colour channels of every frame, as PSNR in dB.
double psnr(const std::vector<kit::Bitmap>& a, const std::vector<kit::Bitmap>& b)
{
    double sum = 0;
    size_t count = 0;
    if (a.size() != b.size())
        return 0;
    for (size_t f = 0; f < a.size(); ++f)
        for (int y = 0; y < std::min(a[f].height, b[f].height); ++y)
            for (int x = 0; x < std::min(a[f].width, b[f].width) * 4; x += 4)
                for (int c = 0; c < 3; ++c) {
                    const double d = double(a[f].row(y)[x + c]) - double(b[f].row(y)[x + c]);
                    sum += d * d;
                    ++count;
                }
    if (count == 0)
        return 0;
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

std::vector<kit::Bitmap> framesOf(const fs::path& gif)
{
    auto image = kit::GifDecoder::decode(readFile(gif));
    return image ? (*image)->frames() : std::vector<kit::Bitmap>{};
}

// Raw RGBA frames (ImageMagick's `rgba:` output) as opaque bitmaps.
std::vector<kit::Bitmap> readRgba(const fs::path& file, int width, int height)
{
    const std::string bytes = readFile(file);
    const size_t frameBytes = static_cast<size_t>(width) * height * 4;
    std::vector<kit::Bitmap> out;
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        kit::Bitmap f = kit::Bitmap::make(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data() + at + (static_cast<size_t>(y) * width + x) * 4);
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

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " / " + five + " / " + fifteen;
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

struct Side {
    std::string who;
    std::vector<std::string> argv;
    fs::path output; // empty when the side writes nothing
    std::vector<double> walls, cpus, rss;
    bool failed = false;
};

// One run through PeakMemory, which reports the child's own wall-clock and processor time and
// peak memory.
bool runOnce(Side& side, const fs::path& peakMemory)
{
    std::vector<std::string> argv = {peakMemory.string()};
    argv.insert(argv.end(), side.argv.begin(), side.argv.end());
    kit::test::ChildProcess child(argv);
    auto status = child.wait(900);
    const std::string& out = child.output();
    const size_t at = out.rfind("peak: ");
    double wall = 0, cpu = 0;
    long rss = 0;
    if (!status || *status != 0 || at == std::string::npos || std::sscanf(out.c_str() + at, "peak: %lf %lf %ld", &wall, &cpu, &rss) != 3) {
        std::fprintf(stderr, "%s failed: %s\n", side.who.c_str(), out.c_str());
        side.failed = true;
        return false;
    }
    side.walls.push_back(wall / 1000);
    side.cpus.push_back(cpu / 1000);
    side.rss.push_back(static_cast<double>(rss) / 1024);
    return true;
}

struct Template {
    std::string name;
    std::string gif;
    int width = 0, height = 0;
};

fs::path besideThisProgram(const char* name)
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return self.parent_path() / name;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    bool withMagick = true;
    std::optional<fs::path> keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--keep")
            keep = argv[i + 1];
        else if (key == "--magick")
            withMagick = std::string(argv[i + 1]) != "off";
    }
    const fs::path job = besideThisProgram("CaptionGifJob"), decodeJob = besideThisProgram("GifDecodeJob"),
                   giflib = besideThisProgram("GiflibGifCopy"), peak = besideThisProgram("PeakMemory"),
                   makerJob = besideThisProgram("MakerSaveJob"), linkedJob = besideThisProgram("CaptionGifJobLinked");
    if (!fs::exists(job) || !fs::exists(decodeJob) || !fs::exists(giflib) || !fs::exists(peak) || !fs::exists(makerJob) || !fs::exists(linkedJob)) {
        std::fprintf(stderr, "build CaptionGifJob, GifDecodeJob, GiflibGifCopy, PeakMemory, MakerSaveJob and CaptionGifJobLinked first\n");
        return 1;
    }
    // The Debian binary itself, not whatever `convert` comes first on PATH.
    std::string magick = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "";
    if (magick.empty())
        if (auto found = kit::test::ChildProcess::which("convert"))
            magick = found->string();
    if (magick.empty())
        withMagick = false;
    const fs::path dir = keep ? *keep : fs::temp_directory_path() / ("caption-gif-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    std::vector<Template> templates;
    for (auto [frames, size] : {std::pair{40, 300}, std::pair{100, 480}}) {
        auto gif = kit::GifEncoder::encode(bench::photoClip(frames, size), std::vector<double>(static_cast<size_t>(frames), 0.07), 0);
        if (!gif)
            return 1;
        templates.push_back({std::to_string(frames) + " frames, " + std::to_string(size) + " x " + std::to_string(size) + ", photo-like",
            std::move(*gif), size, size});
    }
    if (auto served = mirel::server::PictureArt::render("art/anim/7.gif")) {
        auto image = kit::GifDecoder::decode(served->bytes);
        if (image)
            templates.push_back({"catalogue template, " + std::to_string((*image)->frames().size()) + " frames, "
                    + std::to_string((*image)->pixelWidth()) + " x " + std::to_string((*image)->pixelHeight()),
                served->bytes, (*image)->pixelWidth(), (*image)->pixelHeight()});
    }

    std::printf("Machine load (1 / 5 / 15 min) at the start: %s; %d runs of every side, each a fresh process.\n\n", loadAverage().c_str(), runs);
    std::printf("| template | who | wall-clock, median (fastest-slowest) | processor time | peak memory | PSNR | size |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (size_t t = 0; t < templates.size(); ++t) {
        const Template& tpl = templates[t];
        const fs::path in = dir / ("template-" + std::to_string(t) + ".gif");
        std::ofstream(in, std::ios::binary) << tpl.gif;
        const Caption caption = captionFor(tpl.height);
        std::vector<std::string> annotate = {"-coalesce", "-font", kFontFile, "-pointsize", number(caption.pointSize), "-fill", "white",
            "-stroke", "black", "-strokewidth", number(caption.strokeWidth), "-gravity", "south", "-annotate",
            "+0+" + number(caption.bottomMargin), kCaption};

        std::vector<Side> sides;
        const fs::path ours = dir / ("kit-" + std::to_string(t) + ".gif");
        sides.push_back({"kit (CaptionGifJob)", {job.string(), in.string(), ours.string(), kCaption, number(caption.pointSize), number(caption.bottomMargin)}, ours});
        const fs::path linkedOut = dir / ("kit-linked-" + std::to_string(t) + ".gif");
        sides.push_back({"the caption job, the app's libraries loaded (CaptionGifJobLinked)",
            {linkedJob.string(), in.string(), linkedOut.string(), kCaption, number(caption.pointSize), number(caption.bottomMargin)}, {}});
        sides.push_back({"the app's save through the maker (MakerSaveJob)", {makerJob.string(), "save", in.string(), kCaption}, {}});
        if (withMagick) {
            for (bool dither : {true, false}) {
                const fs::path out = dir / (std::string(dither ? "magick-" : "magick-nodither-") + std::to_string(t) + ".gif");
                std::vector<std::string> a = {magick, in.string()};
                a.insert(a.end(), annotate.begin(), annotate.end());
                if (!dither)
                    a.push_back("+dither");
                a.insert(a.end(), {"-layers", "optimize", out.string()});
                sides.push_back({dither ? "ImageMagick" : "ImageMagick +dither", a, out});
            }
        }
        const fs::path copied = dir / ("giflib-" + std::to_string(t) + ".gif");
        sides.push_back({"giflib: decode and encode again, no pixel work", {giflib.string(), in.string(), copied.string()}, {}});
        sides.push_back({"kit: decode alone", {decodeJob.string(), in.string()}, {}});
        sides.push_back({"giflib: decode alone", {giflib.string(), "--decode", in.string()}, {}});
        for (int run = 0; run < runs; ++run)
            for (Side& side : sides)
                if (!side.failed)
                    runOnce(side, peak);

        // Quality against each side's exact composite.
        std::map<std::string, double> quality;
        {
            auto decoded = kit::GifDecoder::decode(tpl.gif);
            auto over = overlay(tpl.width, tpl.height, caption);
            std::vector<kit::Bitmap> exact = decoded ? (*decoded)->frames() : std::vector<kit::Bitmap>{};
            for (kit::Bitmap& f : exact) {
                kit::Canvas canvas(f, 1.0);
                canvas.drawImage(*over, {0, 0, static_cast<double>(f.width), static_cast<double>(f.height)});
            }
            quality[sides[0].who] = psnr(framesOf(ours), exact);
        }
        if (withMagick) {
            const fs::path raw = dir / ("magick-exact-" + std::to_string(t) + ".rgba");
            std::vector<std::string> a = {magick, in.string()};
            a.insert(a.end(), annotate.begin(), annotate.end());
            a.insert(a.end(), {"-depth", "8", "rgba:" + raw.string()});
            kit::test::ChildProcess exact(a);
            if (auto status = exact.wait(900); status && *status == 0) {
                const auto frames = readRgba(raw, tpl.width, tpl.height);
                for (const Side& side : sides)
                    if (side.who.starts_with("ImageMagick"))
                        quality[side.who] = psnr(framesOf(side.output), frames);
            }
        }

        std::map<std::string, double> wall, cpu, size, rss;
        for (const Side& side : sides) {
            if (side.failed || side.walls.empty()) {
                std::printf("| %s | %s | failed | | | | |\n", tpl.name.c_str(), side.who.c_str());
                continue;
            }
            wall[side.who] = median(side.walls);
            cpu[side.who] = median(side.cpus);
            rss[side.who] = median(side.rss);
            std::string psnrText, sizeText;
            if (quality.count(side.who))
                psnrText = number(std::round(quality[side.who] * 10) / 10) + " dB";
            if (!side.output.empty()) {
                size[side.who] = static_cast<double>(fs::file_size(side.output));
                sizeText = number(std::round(size[side.who] / 1024)) + " KB";
            }
            std::printf("| %s | %s | %.0f ms (%.0f-%.0f) | %.0f ms | %.0f MiB | %s | %s |\n", tpl.name.c_str(), side.who.c_str(), wall[side.who] * 1000,
                *std::min_element(side.walls.begin(), side.walls.end()) * 1000, *std::max_element(side.walls.begin(), side.walls.end()) * 1000,
                cpu[side.who] * 1000, median(side.rss), psnrText.c_str(), sizeText.c_str());
        }
        const std::string k = sides[0].who, floor = "giflib: decode and encode again, no pixel work";
        if (wall.count(k) && wall.count("ImageMagick"))
            std::printf("| %s | kit against ImageMagick | %.1fx faster | %.1fx less | | %+.1f dB | %+.0f %% (%+.0f %% against +dither) |\n",
                tpl.name.c_str(), wall["ImageMagick"] / wall[k], cpu["ImageMagick"] / cpu[k], quality[k] - quality["ImageMagick"],
                (size[k] / size["ImageMagick"] - 1) * 100, size.count("ImageMagick +dither") ? (size[k] / size["ImageMagick +dither"] - 1) * 100 : 0.0);
        if (wall.count(k) && wall.count(floor))
            std::printf("| %s | kit against the giflib floor | %.2fx its time | %.2fx its processor time | | | |\n", tpl.name.c_str(),
                wall[k] / wall[floor], cpu[k] / cpu[floor]);
        const std::string save = "the app's save through the maker (MakerSaveJob)",
                          linked = "the caption job, the app's libraries loaded (CaptionGifJobLinked)";
        if (wall.count(linked) && wall.count(save))
            std::printf("| %s | the app's save against the caption job | %.2fx its time | %.2fx its processor time | %+.1f MiB | | |\n", tpl.name.c_str(),
                wall[save] / wall[linked], cpu[save] / cpu[linked], rss[save] - rss[linked]);
        if (wall.count("kit: decode alone") && wall.count("giflib: decode alone"))
            std::printf("| %s | kit's decoder against giflib's | %.2fx its time | %.2fx its processor time | | | |\n", tpl.name.c_str(),
                wall["kit: decode alone"] / wall["giflib: decode alone"], cpu["kit: decode alone"] / cpu["giflib: decode alone"]);
        std::fflush(stdout);
    }
    std::printf("\nMachine load at the end: %s\n", loadAverage().c_str());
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
