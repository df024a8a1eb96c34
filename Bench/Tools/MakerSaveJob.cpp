// The caption maker's save as the user makes it, as a program of its own, so a benchmark can time
// it and read its peak memory as a whole process beside the caption job (CaptionGifJob):
//
//   MakerSaveJob save IN.gif TEXT
//       in a fresh app home on the 375 x 667 screen at scale 2: the template's file in the image
//       cache's disk store under its address (as a template the grid showed leaves it), the
//       caption maker (EditViewController) pushed as a template tap pushes it, for an animated
//       template with a play control; its download answered, the first frame shown; TEXT typed
//       into the caption field and the keyboard put away; then a tap on "保存" (the button's own
//       target, saveClick), and the run loop turned until the result screen is pushed. Prints
//       the tap's own step on the main thread (clock and processor time) and the made file's
//       size.
//   MakerSaveJob open IN.(gif|png) [PLAY-SECONDS]
//       the same maker opened on the template (a still one for a PNG), waited for until its
//       first frame shows; given PLAY-SECONDS, the preview button tapped and the picture view
//       painted whenever its next frame is due, as a host paints it, for that long. Prints the
//       resident memory then: beside a still template's, what an animated one holds open.
//   MakerSaveJob open-still IN.(gif|png|jpg)
//       the same with the file served as a still template's picture, whatever its kind (a GIF
//       too); the memory is printed whether the maker took it or refused it.
//   MakerSaveJob clip OUT.gif FRAMES SIDE
//       writes the caption benchmark's photo-like clip (delays of 0.07 s) to OUT.gif.
//   MakerSaveJob recording OUT.gif FRAMES WIDTH HEIGHT
//       writes a screen recording's GIF: a page of text lines scrolling by and a moving pointer,
//       every frame whole (delays of 0.1 s), written a frame at a time.
//   MakerSaveJob edit IN PLAY-SECONDS TEXT
//       the free editor (ImageEditViewController) pushed on the file's bytes as the album pick
//       opens it (the file read into memory, the editor reading it at its own size), waited for
//       until the picture shows; its picture view painted as a host paints it for PLAY-SECONDS;
//       TEXT typed into its box, then "完成" and the run loop turned until the result screen
//       is pushed. Prints the resident memory and its peak before the push, once open and
//       played, and after the save.
#include "Bench/PhotoClip.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Memory.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Text/TextField.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Make/EditViewController.h"
#include "Main/Make/ImageEditViewController.h"
#include "Main/Make/SaveAndShareViewController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

double residentMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + std::string(field).size()) / 1024;
    return 0;
}

// The picture view painted as a host paints it, whenever its next change is due, for `seconds`.
void play(kit::ImageView& view, double seconds)
{
    kit::Bitmap pixels = kit::Bitmap::make(static_cast<int>(view.width() * 2), static_cast<int>(view.height() * 2));
    const double start = kit::Clock::now();
    std::uint64_t painted = ~std::uint64_t {0};
    double due = start;
    while (kit::Clock::now() - start < seconds) {
        const double now = kit::Clock::now();
        if (now >= due || view.displayVersion() != painted) {
            painted = view.displayVersion();
            due = view.nextContentChange(now);
            kit::Canvas canvas(pixels, 2.0);
            view.draw(canvas, view.bounds());
            continue;
        }
        const double until = std::min(due, start + seconds);
        kit::RunLoop::main().runUntil([&] { return kit::Clock::now() >= until || view.displayVersion() != painted; }, until - now + 0.05);
    }
}

// A screen recording's frame `t`: text lines scrolling up a white page, a pointer moving over it.
kit::Bitmap recordingFrame(int width, int height, int t)
{
    const int pointerX = (t * 37) % std::max(1, width - 24), pointerY = (t * 23) % std::max(1, height - 24);
    auto frame = kit::Canvas::makeImage({static_cast<double>(width), static_cast<double>(height)}, 1, [&](kit::Canvas& canvas) {
        canvas.fill(kit::Color::white());
        for (int line = 0; line * 28 - (t * 6) % 28 < height; ++line) {
            const int row = line + t * 6 / 28;
            const double y = line * 28 - (t * 6) % 28 + 6;
            const double length = 200 + (bench::hash3(static_cast<std::uint32_t>(row), 1, 2) % 1400) * width / 1920.0;
            canvas.fillRect({40, y, std::min(length, width - 80.0), 14}, kit::Color::hex(row % 7 ? 0x333340 : 0x1A66E6));
        }
        canvas.fillRect({static_cast<double>(pointerX), static_cast<double>(pointerY), 24, 24}, kit::Color::hex(0xE6331A));
    });
    return frame->bitmap();
}

// The free editor on the file, as described above.
int freeEditorJob(mirel::BaseNavViewController& nav, const std::filesystem::path& in, double seconds, const std::string& text)
{
    auto& loop = kit::RunLoop::main();
    std::printf("before the push: resident %.1f MiB, peak %.1f MiB\n", residentMiB("VmRSS:"), residentMiB("VmHWM:"));
    auto bytes = kit::readFileBytes(in);
    if (!bytes) {
        std::fprintf(stderr, "%s cannot be read\n", in.c_str());
        return 1;
    }
    auto editor = std::make_shared<mirel::ImageEditViewController>();
    editor->pictureFile = {std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), "assets-library://bench"};
    const double pushed = kit::Clock::now();
    nav.pushViewController(editor, false);
    editor->view();
    loop.runUntil([&] { return !editor->isOpeningFile(); }, 120);
    const double shownAfter = kit::Clock::now() - pushed;
    if (editor->fileRefused()) {
        std::printf("editor refused %s after %.1f ms; resident %.1f MiB, peak %.1f MiB\n", in.filename().c_str(), shownAfter * 1000, residentMiB("VmRSS:"),
            residentMiB("VmHWM:"));
        return 1;
    }
    play(*editor->imageView(), seconds);
    std::printf("editor open on %s: shown %.1f ms after the push%s, played %.1f s; resident %.1f MiB, peak %.1f MiB\n", in.filename().c_str(), shownAfter * 1000,
        editor->playsFromBytes() ? " (an animation)" : "", seconds, residentMiB("VmRSS:"), residentMiB("VmHWM:"));
    bool done = kit::driver::tap(*editor->selectAddLabelView()->cropView()) && kit::driver::type(text);
    editor->selectAddLabelView()->textFiled()->resignFirstResponder();
    const double tapped = kit::Clock::now();
    done = done && kit::driver::tap(*editor->saveButton()) && editor->isSaving();
    if (!done) {
        std::fprintf(stderr, "the box could not be typed into or saved\n");
        return 1;
    }
    std::shared_ptr<mirel::SaveAndShareViewController> result;
    loop.runUntil([&] {
        result = std::dynamic_pointer_cast<mirel::SaveAndShareViewController>(nav.topViewController());
        return result != nullptr;
    }, 1200);
    if (!result) {
        std::fprintf(stderr, "no result screen\n");
        return 1;
    }
    std::error_code ec;
    std::printf("saved in %.1f s: %ju bytes; resident %.1f MiB, peak %.1f MiB\n", kit::Clock::now() - tapped,
        static_cast<std::uintmax_t>(std::filesystem::file_size(kit::ImageCache::shared().diskPathForKey(result->imageLocalName), ec)), residentMiB("VmRSS:"),
        residentMiB("VmHWM:"));
    return result->savedToAlbum && result->savedToMadeList ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "clip" && argc == 5) {
        const int frames = std::atoi(argv[3]), side = std::atoi(argv[4]);
        auto gif = kit::GifEncoder::encode(bench::photoClip(frames, side), std::vector<double>(static_cast<std::size_t>(frames), 0.07), 0);
        return gif && kit::writeFileAtomically(argv[2], *gif) ? 0 : 1;
    }
    if (mode == "recording" && argc == 6) {
        const int frames = std::atoi(argv[3]), width = std::atoi(argv[4]), height = std::atoi(argv[5]);
        kit::GifFrameWriter writer(0, kit::GifFrameWriter::Options {});
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        for (int t = 0; t < frames; ++t) {
            if (!writer.add(recordingFrame(width, height, t), 0.1))
                return 1;
            out << writer.takeBytes();
        }
        auto rest = writer.finish();
        return rest && (out << *rest) ? 0 : 1;
    }
    if (!((mode == "save" && argc == 4) || (mode == "open" && (argc == 3 || argc == 4)) || (mode == "open-still" && argc == 3) || (mode == "edit" && argc == 5))) {
        std::fprintf(stderr, "usage: %s save IN.gif TEXT | open IN.(gif|png) [PLAY-SECONDS] | open-still IN | edit IN PLAY-SECONDS TEXT\n", argv[0]);
        return 2;
    }
    const std::filesystem::path in = argv[2];
    kit::giveBackLargeBuffers(); // as the app's start does
    const auto home = std::filesystem::temp_directory_path() / ("maker-save-job-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    kit::Paths::setHome(home);
    kit::Screen::main().setProfile(*kit::Screen::profileNamed("375x667"));
    mirel::resetScreenConstantsForTesting();
    int status = 1;
    {
        mirel::SQLiteManager::shareSQLiteManager().initMadeDatabase();
        mirel::AppConfig::shared().pictureBase = "http://127.0.0.1:1/pic/";
        if (mode == "edit") {
            auto root = std::make_shared<mirel::BaseViewController>();
            auto nav = std::make_shared<mirel::BaseNavViewController>(root);
            auto window = std::make_shared<kit::Window>();
            window->setRootViewController(nav);
            window->makeKeyAndVisible();
            status = freeEditorJob(*nav, in, std::atof(argv[3]), argv[4]);
            nav.reset();
            window.reset();
            kit::RunLoop::main().runPending();
            std::error_code ec;
            std::filesystem::remove_all(home, ec);
            return status;
        }
        const bool gif = in.extension() == ".gif" && mode != "open-still";
        const std::string path = gif ? "art/anim/bench.gif" : "art/tpl/bench.png";
        // The template as the grid's download left it: its file in the disk store, copied there
        // without passing through this process's memory.
        auto& cache = kit::ImageCache::shared();
        const auto stored = cache.diskPathForKey(kit::ImageCache::keyForUrl(mirel::picBaseURL() + path));
        std::filesystem::create_directories(stored.parent_path());
        std::filesystem::copy_file(in, stored, std::filesystem::copy_options::overwrite_existing);

        auto root = std::make_shared<mirel::BaseViewController>();
        auto nav = std::make_shared<mirel::BaseNavViewController>(root);
        auto window = std::make_shared<kit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        auto maker = std::make_shared<mirel::EditViewController>();
        maker->duelingImageTitle = "bench";
        // The caption's rectangle across the lower part of the template, in its pixels, as the
        // catalogue's templates place it; read from the file's header alone.
        std::string header(64, '\0');
        std::ifstream(in, std::ios::binary).read(header.data(), static_cast<std::streamsize>(header.size()));
        const auto size = kit::ImageDecoder::declaredPixelSize(header);
        const double w = size ? size->width : 480, h = size ? size->height : 480;
        maker->titleLabelRectArray = kit::Json::array({std::lround(w / 12), std::lround(h * 0.79), std::lround(w * 11 / 12), std::lround(h * 0.96)});
        maker->imageUrlStr = path;
        maker->text = "";
        maker->templateId = 1;
        maker->style = 3;
        maker->is_gif = gif;
        maker->playTag = gif;
        const double pushed = kit::Clock::now();
        nav->pushViewController(maker, false);
        maker->view();
        auto& loop = kit::RunLoop::main();
        loop.runUntil([&] { return maker->isPush(); }, 60); // an animation's first frame comes with it
        const double shownAfter = kit::Clock::now() - pushed;
        if (mode == "open-still") {
            loop.runPending();
            std::printf("maker open on %s as a still template: %s %.1f ms after the push; resident %.1f MiB, peak %.1f MiB\n", in.filename().c_str(),
                maker->templateImage() ? "shown" : "refused", shownAfter * 1000, residentMiB("VmRSS:"), residentMiB("VmHWM:"));
            status = maker->isPush() ? 0 : 1;
        } else if (!maker->isPush() || !maker->templateImage()) {
            std::fprintf(stderr, "the template did not open\n");
        } else if (mode == "open") {
            if (argc == 4 && maker->previewButton()) {
                kit::driver::tap(*maker->previewButton());
                play(*maker->duelImageView(), std::atof(argv[3]));
            }
            loop.runPending();
            std::printf("maker open on %s: the picture shown %.1f ms after the push; resident %.1f MiB, peak %.1f MiB%s\n", in.filename().c_str(),
                shownAfter * 1000, residentMiB("VmRSS:"), residentMiB("VmHWM:"), maker->isPlaying() ? " (playing)" : "");
            status = 0;
        } else {
            // Typed, the keyboard put away (it hides the navigation bar), then "保存".
            bool done = kit::driver::tap(*maker->inputTextFiled()) && kit::driver::type(argv[3]) && kit::driver::pressReturn();
            done = done && loop.runUntil([&] { return !nav->isNavigationBarHidden(); }, 10);
            std::printf("before the save: resident %.1f MiB, peak %.1f MiB\n", residentMiB("VmRSS:"), residentMiB("VmHWM:"));
            if (std::getenv("MAKER_SAVE_JOB_RESET_PEAK"))
                std::ofstream("/proc/self/clear_refs") << "5"; // the peak from here on only
            // The tap's own step on the main thread: the caption laid out and the job handed to
            // the worker, by the clock and by this thread's processor time.
            timespec cpu0 {}, cpu1 {};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
            const double tapped = kit::Clock::now();
            done = done && kit::driver::tap(*maker->saveButton());
            const double tapClock = kit::Clock::now() - tapped;
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
            const double tapCpu = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) + static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
            std::printf("the tap's main-thread step: %.2f ms by the clock, %.2f ms of processor time\n", tapClock * 1000, tapCpu * 1000);
            if (!done || !maker->isSaving()) {
                std::fprintf(stderr, "the caption could not be typed or saved\n");
                return 1;
            }
            std::shared_ptr<mirel::SaveAndShareViewController> result;
            loop.runUntil([&] {
                result = std::dynamic_pointer_cast<mirel::SaveAndShareViewController>(nav->topViewController());
                return result != nullptr;
            }, 600);
            if (result) {
                std::error_code ec;
                std::printf("made: %ju bytes; resident %.1f MiB, peak %.1f MiB\n",
                    static_cast<std::uintmax_t>(std::filesystem::file_size(cache.diskPathForKey(result->imageLocalName), ec)), residentMiB("VmRSS:"),
                    residentMiB("VmHWM:"));
                status = result->savedToAlbum && result->savedToMadeList ? 0 : 1;
            } else {
                std::fprintf(stderr, "no result screen\n");
            }
        }
        nav.reset();
        window.reset();
        loop.runPending();
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return status;
}
