// The app's own save of a made GIF as a program of its own, so a benchmark can time it and read
// its peak memory as a whole process beside the caption job alone:
//
//   MadeGifSaveJob IN.gif TEXT POINT-SIZE BOTTOM-MARGIN
//       in a fresh app home (a temporary folder, removed at the end): the caption drawn once on
//       the main thread into an overlay of the frame size, as CaptionGifJob draws it; then
//       MadePictureSaver::saveCaption with the template's bytes, as the caption maker saves an
//       animated template: rendered on the worker pool frame by frame, then stored (the photo
//       album, the image cache's file, the made-list row) and handed to a result screen. Prints
//       the bytes written, the result picture's frames and size, and what was kept.
#include "Kit/Core/Files.h"
#include "Kit/Core/Memory.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/Net/ImageCache.h"
#include "Main/Make/MadePictureSaver.h"
#include "Main/Make/SaveAndShareViewController.h"
#include "Main/Store/SQLiteManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IN.gif TEXT POINT-SIZE BOTTOM-MARGIN\n", argv[0]);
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
        job.templateBytes = std::move(bytes);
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
            std::printf("made: %zu bytes in the cache's file, key %s; result picture %zu frames of %d x %d; album %s, made list %s\n", written,
                result->imageLocalName.c_str(), picture.frames().size(), picture.pixelWidth(), picture.pixelHeight(),
                result->savedToAlbum ? "yes" : "no", result->savedToMadeList ? "yes" : "no");
            status = result->savedToAlbum && result->savedToMadeList ? 0 : 1;
        } else {
            std::fprintf(stderr, "nothing was made or kept\n");
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return status;
}
