#pragma once

#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Net/ImageDownloader.h"
#include "Main/Network/NetworkFixture.h"

#include <string>
#include <vector>

namespace mirel::test {

// The sample server for template tiles whose animated thumbnails the tests serve themselves.
class AnimatedThumbnailFixture : public NetworkFixture {
protected:
    // An 8x8 animated GIF of `frames` flat grey frames, each a different shade.
    static std::string greyFramesGif(int frames)
    {
        std::vector<kit::Bitmap> bitmaps;
        for (int i = 0; i < frames; ++i) {
            kit::Bitmap b = kit::Bitmap::make(8, 8);
            for (std::size_t p = 0; p + 3 < b.pixels.size(); p += 4) {
                b.pixels[p] = b.pixels[p + 1] = b.pixels[p + 2] = static_cast<std::uint8_t>(i * 60);
                b.pixels[p + 3] = 255;
            }
            bitmaps.push_back(b);
        }
        return *kit::GifEncoder::encode(bitmaps, std::vector<double>(frames, 0.1), 0);
    }

    void serve(const std::string& path, std::string bytes)
    {
        server.community().storePicture(path, server::StoredPicture {std::move(bytes), "image/gif"});
    }

    // Waits until every picture load is over, answered or cancelled, and its answer has been
    // through the app: no download or exchange in flight, no decoding on the worker pool, nothing
    // queued on the main loop. What a late answer would change has changed by then.
    bool waitForPictureLoads()
    {
        if (!kit::RunLoop::main().runUntil([] { return kit::ImageDownloader::shared().activeCount() == 0; }, 10))
            return false;
        settle();
        kit::waitForGlobalQueueIdle();
        settle();
        return true;
    }

    static void layOut(kit::View& cell)
    {
        cell.setNeedsLayout();
        cell.layoutIfNeeded();
    }
};

} // namespace mirel::test
