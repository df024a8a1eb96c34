#pragma once

#include "Kit/Core/Timer.h"

#include <memory>

namespace kit {
class ImageView;
class Window;
} // namespace kit

namespace mirel {

// The full-screen window a reply waits behind: a half-transparent veil that takes every touch,
// and in its middle a picture that swaps between "loading_d1.png" and "loading_d2.png" every
// 0.3 seconds above the caption "客官莫急，稍等片刻~看我美不?". Built hidden; the swap timer runs
// only while the window shows and dies with this object, so a closed page leaves no timer
// behind.
class PostingWaitWindow {
public:
    static constexpr double windowLevel = 1002;
    static constexpr double swapInterval = 0.3;
    static constexpr const char* caption = "客官莫急，稍等片刻~看我美不?";

    PostingWaitWindow();
    ~PostingWaitWindow();
    PostingWaitWindow(const PostingWaitWindow&) = delete;
    PostingWaitWindow& operator=(const PostingWaitWindow&) = delete;

    void show();
    void hide();
    bool isShowing() const;

    const std::shared_ptr<kit::Window>& alertWindow() const { return m_window; }
    const std::shared_ptr<kit::ImageView>& sendAnImgView() const { return m_picture; }
    // Which picture the next swap shows: true "loading_d1.png", false "loading_d2.png".
    bool showImage() const { return *m_showImage; }

private:
    std::shared_ptr<kit::Window> m_window;
    std::shared_ptr<kit::ImageView> m_picture;
    std::shared_ptr<bool> m_showImage;
    std::shared_ptr<kit::Timer> m_sendTimer;
};

} // namespace mirel
