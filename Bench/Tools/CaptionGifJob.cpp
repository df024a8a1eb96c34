// The caption job as a program of its own, so a benchmark can time it as a whole process the
// way it times ImageMagick: read a GIF file, put a caption on every frame, write the GIF file.
//
//   CaptionGifJob IN.gif OUT.gif TEXT POINT-SIZE BOTTOM-MARGIN
//       the caption (bold, white with a black outline of 8 % of the size) centred above the
//       bottom margin, drawn once into an overlay of the frame size; then the maker's job on
//       the file's bytes, frame by frame, written out as the frames are ready.
//   CaptionGifJob --phases IN.gif OUT.gif TEXT POINT-SIZE BOTTOM-MARGIN
//       the caption job, printing on standard error the processor time spent before main (the
//       dynamic loader and static initialisers) and the wall-clock and processor time of each
//       phase after it, so a fixed cost can be told from the work on the frames.
#include "Bench/Tools/MappedFile.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/TextLayout.h"
#include "Main/Make/MadePicture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <sys/resource.h>
#include <time.h>

namespace {

// Milliseconds of the process's processor time (every thread) and of the monotonic clock.
double processMilliseconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double wallMilliseconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Prints each phase's wall-clock and processor time when asked to, nothing otherwise.
class Phases {
public:
    explicit Phases(bool enabled) : m_enabled(enabled)
    {
        if (m_enabled)
            std::fprintf(stderr, "before main: %.1f ms processor time\n", m_cpu);
    }
    void end(const char* phase)
    {
        if (!m_enabled)
            return;
        const double wall = wallMilliseconds(), cpu = processMilliseconds();
        std::fprintf(stderr, "%s: %.1f ms, %.1f ms processor time\n", phase, wall - m_wall, cpu - m_cpu);
        m_wall = wall, m_cpu = cpu;
    }

private:
    bool m_enabled;
    double m_wall = wallMilliseconds(), m_cpu = processMilliseconds();
};

kit::ImagePtr captionOverlay(int width, int height, const std::string& text, double pointSize, double bottomMargin, Phases& phases)
{
    kit::TextAttributes attributes;
    attributes.font = kit::Font::boldSystem(pointSize);
    attributes.foregroundColor = kit::Color::white();
    attributes.strokeColor = kit::Color::black();
    attributes.strokeWidth = -8; // percent of the font size: filled and outlined
    kit::TextLayout layout(kit::AttributedString(text, attributes));
    layout.size();
    phases.end("text set-up and layout");
    kit::Bitmap out = kit::Bitmap::make(width, height);
    {
        kit::Canvas canvas(out, 1.0);
        const kit::Size s = layout.size();
        canvas.drawText(layout, {(width - s.width) / 2, height - bottomMargin - s.height});
    }
    phases.end("caption drawn");
    return kit::Image::make(std::move(out), 1.0);
}

} // namespace

int main(int argc, char** argv)
{
    const bool timed = argc == 7 && std::string(argv[1]) == "--phases";
    if (argc != 6 && !timed) {
        std::fprintf(stderr, "usage: %s [--phases] IN.gif OUT.gif TEXT POINT-SIZE BOTTOM-MARGIN\n", argv[0]);
        return 2;
    }
    char** args = argv + (timed ? 1 : 0);
    Phases phases(timed);
    const MappedFile file(args[1]);
    const std::string_view bytes = file.bytes();
    const auto size = kit::ImageDecoder::declaredPixelSize(bytes);
    if (!size) {
        std::fprintf(stderr, "not a picture\n");
        return 1;
    }
    phases.end("input mapped");
    auto overlay = captionOverlay(static_cast<int>(size->width), static_cast<int>(size->height), args[3], std::atof(args[4]), std::atof(args[5]), phases);
    std::ofstream out(args[2], std::ios::binary);
    auto done = mirel::MadePictureRendering::captionGifData(bytes, *overlay, 0,
        [&](std::string_view ready) { out.write(ready.data(), static_cast<std::streamsize>(ready.size())); });
    out.close();
    phases.end("frames decoded, captioned, encoded and written");
    if (!done || !out) {
        std::fprintf(stderr, "%s\n", done ? "cannot write the file" : done.error().c_str());
        return 1;
    }
    return 0;
}
