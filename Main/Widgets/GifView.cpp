#include "Main/Widgets/GifView.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Timer.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/AnimatedGif.h"
#include "Kit/Graphics/Canvas.h"

namespace mirel {

namespace {
constexpr double kFrameInterval = 0.12;
}

GifView::GifView(const kit::Rect& frame, const std::filesystem::path& filePath)
    : kit::View(frame)
{
    auto bytes = kit::readFile(filePath);
    load(bytes ? std::string_view(*bytes) : std::string_view {});
}

GifView::GifView(const kit::Rect& frame, std::string_view data)
    : kit::View(frame)
{
    load(data);
}

void GifView::load(std::string_view data)
{
    m_gif = data.empty() ? nullptr : kit::AnimatedGif::decode(data, 1.0);
    m_count = m_gif ? m_gif->frames().size() : 0;
    play(); // the first tick fires at once: frame 1 shows first
}

std::string GifView::debugDescription() const { return "frame=" + std::to_string(m_index) + "/" + std::to_string(m_count); }

void GifView::didMoveToSuperview()
{
    // The timer needs the view to be owned; it starts when the view first gets a superview.
    if (!m_started && superview()) {
        m_started = true;
        startTimer();
    }
}

void GifView::startTimer()
{
    if (m_count == 0)
        return; // nothing to show: no timer, no division by a count of 0
    m_timer = kit::Timer::scheduled(kFrameInterval, true, kit::bindWeak(this, &GifView::play));
}

void GifView::play()
{
    if (m_count == 0)
        return;
    m_index = (m_index + 1) % m_count;
    setNeedsDisplay();
}

void GifView::removeFromSuperview()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    kit::View::removeFromSuperview();
}

void GifView::draw(kit::Canvas& canvas, const kit::Rect&)
{
    if (!m_gif || m_index >= m_count)
        return;
    canvas.drawImage(*m_gif, bounds(), 1.0, m_index);
}

} // namespace mirel
