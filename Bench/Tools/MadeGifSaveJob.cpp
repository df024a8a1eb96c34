// The made-picture saver on its own as a program, so a benchmark can time it and read its peak
// memory as a whole process beside the caption job alone. It calls MadePictureSaver directly, not
// the maker's "保存" (MakerSaveJob does that): a figure for the user's save comes from there.
//
//   MadeGifSaveJob IN.gif TEXT POINT-SIZE BOTTOM-MARGIN [PLAY-SECONDS]
//       in a fresh app home (a temporary folder, removed at the end): the caption drawn once on
//       the main thread into an overlay of the frame size, as CaptionGifJob draws it; then
//       MadePictureSaver::saveCaption with the template's bytes, as the caption maker saves an
//       animated template: rendered on the worker pool frame by frame, then stored (the photo
//       album, the image cache's file, the made-list row) and handed to a result screen. Prints
//       the bytes written, what the result screen was given (its still picture, the animation's
//       file) and what was kept.
//       Given PLAY-SECONDS, the result screen's picture view then plays the animation for that
//       long on the real clock, painted into a bitmap of its pixels whenever its next frame is
//       due or lands, as a host paints a screen; printed: the frames shown, the processor time
//       of the main thread and of the rest of the process (the worker pool) per second of play,
//       and the resident memory before and after.
#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Memory.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Renderer.h"
#include "Main/Make/MadePictureSaver.h"
#include "Main/Make/SaveAndShareViewController.h"
#include "Main/Store/SQLiteManager.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

kit::ImagePtr captionOverlay(int width, int height, const std::string& text, double pointSize, double bottomMargin)
{
    kit::TextAttributes attributes;
    attributes.font = kit::Font::boldSystem(pointSize);
    attributes.foregroundColor = kit::Color::white();
    attributes.strokeColor = kit::Color::black();
    attributes.strokeWidth = -8;
    kit::TextLayout layout(kit::AttributedString(text, attributes));
    kit::Bitmap out = kit::Bitmap::make(width, height);
    {
        kit::Canvas canvas(out, 1.0);
        const kit::Size s = layout.size();
        canvas.drawText(layout, {(width - s.width) / 2, height - bottomMargin - s.height});
    }
    return kit::Image::make(std::move(out), 1.0);
}

double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double processSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Resident memory now, in MiB (VmRSS).
double residentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

// The result screen's picture view playing for `seconds`: painted whenever what it shows is due
// to change (or a frame landed and asked for a paint), sleeping on the main loop in between.
void play(mirel::SaveAndShareViewController& result, double seconds)
{
    result.view(); // builds the screen
    auto& view = *result.pictureView();
    kit::Bitmap pixels = kit::Bitmap::make(static_cast<int>(view.width() * 2), static_cast<int>(view.height() * 2));
    const double rssBefore = residentMiB();
    const double mainBefore = threadSeconds(), allBefore = processSeconds();
    const double start = kit::Clock::now();
    // As a host's renderer: a paint when the view's last answer has come due or it asked for
    // one (a frame landed), the view asked first when its next change is, then drawn.
    std::uint64_t painted = ~std::uint64_t {0};
    double due = start;
    long long shown = -1, frames = 0;
    for (;;) {
        const double now = kit::Clock::now();
        if (now - start >= seconds)
            break;
        if (now >= due || view.displayVersion() != painted) {
            painted = view.displayVersion();
            due = view.nextContentChange(now);
            kit::Canvas canvas(pixels, 2.0);
            view.draw(canvas, view.bounds());
            if (auto* playback = view.playback(); playback && playback->position() != shown) {
                shown = playback->position();
                ++frames;
            }
            continue;
        }
        const double until = std::min(due, start + seconds);
        kit::RunLoop::main().runUntil([&] { return kit::Clock::now() >= until || view.displayVersion() != painted; }, until - now + 0.05);
    }
    const double played = kit::Clock::now() - start;
    const double mainSpent = threadSeconds() - mainBefore, allSpent = processSeconds() - allBefore;
    auto* playback = view.playback();
    std::printf("played %.2f s: %lld frames shown of %zu (%d x %d), %zu decoded, %zu held at the end; main thread %.1f ms/s, workers %.1f ms/s; "
                "resident %.1f MiB before, %.1f MiB after\n",
        played, frames, playback ? playback->frameCount() : 0, playback ? playback->pixelWidth() : 0, playback ? playback->pixelHeight() : 0,
        playback ? playback->framesDecoded() : 0, playback ? playback->framesHeld() : 0, mainSpent / played * 1000,
        (allSpent - mainSpent) / played * 1000, rssBefore, residentMiB());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s IN.gif TEXT POINT-SIZE BOTTOM-MARGIN [PLAY-SECONDS]\n", argv[0]);
        return 2;
    }
    kit::giveBackLargeBuffers(); // as the app's start does
    const auto home = std::filesystem::temp_directory_path() / ("made-gif-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    kit::Paths::setHome(home);
    int status = 1;
    {
        // Read in one go, as a download's bytes arrive whole (a character at a time cost tens of
        // milliseconds on the larger clips, which the app never pays).
        std::string bytes = kit::readFile(argv[1]).value_or(std::string());
        const auto size = kit::ImageDecoder::declaredPixelSize(bytes);
        if (!size) {
            std::fprintf(stderr, "not a picture\n");
            std::filesystem::remove_all(home);
            return 1;
        }
        mirel::SQLiteManager::shareSQLiteManager().initMadeDatabase();
        const double scale = 2;
        mirel::MadePictureRendering::CaptionJob job;
        job.overlay = captionOverlay(static_cast<int>(size->width), static_cast<int>(size->height), argv[2], std::atof(argv[3]), std::atof(argv[4]));
        job.templateBytes = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        bytes = std::string();
        job.animated = true;
        job.displayed = {size->width / scale, size->height / scale};
        job.screenScale = scale;
        auto saver = std::make_shared<mirel::MadePictureSaver>();
        auto result = std::make_shared<mirel::SaveAndShareViewController>();
        bool ended = false, made = false;
        std::size_t written = 0;
        saver->saveCaption(std::move(job), result, {}, [&](const std::optional<mirel::MadePicture>& picture) {
            ended = true;
            made = picture.has_value();
            std::error_code ec;
            written = picture ? static_cast<std::size_t>(std::filesystem::file_size(kit::ImageCache::shared().diskPathForKey(picture->key), ec)) : 0;
        });
        kit::RunLoop::main().runUntil([&] { return ended; }, 600);
        if (made && result->shareImage) {
            const auto& picture = *result->shareImage;
            std::printf("made: %zu bytes in the cache's file, key %s; result screen: a still of %zu frame(s) of %d x %d, %s%s; album %s, made list %s\n",
                written, result->imageLocalName.c_str(), picture.frames().size(), picture.pixelWidth(), picture.pixelHeight(),
                result->sharesAnimation ? "shared as the animation, played from " : "shared as the still",
                result->animationFile.empty() ? "" : result->animationFile.filename().c_str(), result->savedToAlbum ? "yes" : "no",
                result->savedToMadeList ? "yes" : "no");
            status = result->savedToAlbum && result->savedToMadeList ? 0 : 1;
            if (argc == 6)
                play(*result, std::atof(argv[5]));
        } else {
            std::fprintf(stderr, "nothing was made or kept\n");
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return status;
}
