#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Views/View.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace kit { class Timer; }

namespace mirel {

// Plays the frames of a GIF, each for 0.12 s whatever delays the file gives, starting with
// frame 1 (frame 0 for a one-frame GIF), stretched to the view. Bytes that are not a GIF show
// nothing and start no timer.
class GifView : public kit::View {
public:
    GifView(const kit::Rect& frame, const std::filesystem::path& filePath);
    GifView(const kit::Rect& frame, std::string_view data);

    const char* className() const override { return "GifView"; }
    std::string debugDescription() const override;

    std::size_t index() const { return m_index; }
    std::size_t count() const { return m_count; }

    void play();
    // Stops the frame timer, then leaves the superview.
    void removeFromSuperview() override;

    void draw(kit::Canvas& canvas, const kit::Rect& rect) override;
    void didMoveToSuperview() override;

private:
    void load(std::string_view data);
    void startTimer();

    kit::ImagePtr m_gif;
    std::size_t m_index = 0;
    std::size_t m_count = 0;
    std::shared_ptr<kit::Timer> m_timer;
    bool m_started = false;
};

} // namespace mirel
