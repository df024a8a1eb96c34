/*
 * Builds pixel buffers and the pictures that own them. Both factories refuse an empty first frame
 * by returning null, so the size getters can read the front frame unchecked. Each picture gets a
 * display copy store, which a resizable variant then shares with its source.
 */
#include "Kit/Graphics/Image.h"

#include "Kit/Core/Memory.h"
#include "Kit/Graphics/DisplayCopies.h"

#include <numeric>

namespace kit {

Bitmap Bitmap::make(int width, int height)
{
    Bitmap b;
    if (width <= 0 || height <= 0)
        return b;
    b.width = width;
    b.height = height;
    b.stride = width * 4;
    reserveMappedIn(b.pixels, static_cast<size_t>(b.stride) * static_cast<size_t>(height)); // cleared whole below
    b.pixels.assign(static_cast<size_t>(b.stride) * static_cast<size_t>(height), 0);
    return b;
}

std::shared_ptr<Image> Image::make(Bitmap bitmap, double scale)
{
    if (bitmap.isEmpty())
        return nullptr;
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<Image> image(new Image());
    image->m_frames.push_back(std::move(bitmap));
    image->m_displayCopies = std::make_shared<DisplayCopyStore>();
    image->m_delays.push_back(0);
    image->m_scale = scale > 0 ? scale : 1.0;
    return image;
}

std::shared_ptr<Image> Image::makeAnimated(std::vector<Bitmap> frames, std::vector<double> delays, double scale, int loopCount)
{
    if (frames.empty() || frames.front().isEmpty())
        return nullptr;
    std::shared_ptr<Image> image(new Image());
    // Keeps one delay per frame: three frames given {0.5} get 0.5, 0.1, 0.1, and surplus delays
    // are dropped.
    delays.resize(frames.size(), 0.1);
    image->m_frames = std::move(frames);
    image->m_delays = std::move(delays);
    // The comparison is false for NaN too, so size() never divides by zero or NaN.
    image->m_scale = scale > 0 ? scale : 1.0;
    image->m_loopCount = loopCount;
    image->m_displayCopies = std::make_shared<DisplayCopyStore>();
    return image;
}

Size Image::size() const
{
    return {pixelWidth() / m_scale, pixelHeight() / m_scale};
}

int Image::pixelWidth() const { return m_frames.front().width; }
int Image::pixelHeight() const { return m_frames.front().height; }

double Image::duration() const
{
    // A lone frame may still have a stored delay, which is ignored here.
    if (m_frames.size() < 2)
        return 0;
    return std::accumulate(m_delays.begin(), m_delays.end(), 0.0);
}

std::shared_ptr<Image> Image::resizable(EdgeInsets capInsets, ResizingMode mode) const
{
    // Copies the frame pixels but only the pointer to the display copies.
    std::shared_ptr<Image> image(new Image(*this));
    image->m_resizable = true;
    image->m_capInsets = capInsets;
    image->m_resizingMode = mode;
    return image;
}

} // namespace kit
