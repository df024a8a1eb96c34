#include "Main/Composer/PostingWaitWindow.h"

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Support/Common.h"

#include <algorithm>
#include <cmath>

namespace mirel {

PostingWaitWindow::PostingWaitWindow()
    : m_showImage(std::make_shared<bool>(true))
{
    const double W = screenWidth(), S = screenHeight();
    m_window = std::make_shared<kit::Window>(kit::Rect {0, 0, W, S});
    m_window->setWindowLevel(windowLevel);
    m_window->setBackgroundColor(kit::Color::clear());
    m_window->setHidden(true);

    // The veil swallows every tap: nothing under the window, the navigation bar included, can
    // be touched while a reply is on its way.
    auto veil = std::make_shared<kit::View>(kit::Rect {0, 0, W, S});
    veil->setBackgroundColor(kit::Color::gray(0, 0.5));
    veil->setUserInteractionEnabled(true);
    veil->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([](kit::GestureRecognizer&) {}));
    m_window->addSubview(veil);

    m_picture = std::make_shared<kit::ImageView>(kit::Rect {(W - 188) / 2, (S - 78) / 2, 188, 78});
    m_picture->setImage(kit::Image::named("loading_d1.png"));
    m_picture->setUserInteractionEnabled(true);
    m_window->addSubview(m_picture);

    auto label = std::make_shared<kit::Label>(kit::Rect {66, 23, 108, 30});
    label->setFont(systemFont(11));
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setTextColor(kit::Color::rgb255(134, 134, 134));
    label->setNumberOfLines(2);
    label->setText(caption);
    label->fitHeightToLines(); // both lines of the caption, whatever the font's line height
    m_picture->addSubview(label);
}

PostingWaitWindow::~PostingWaitWindow()
{
    m_sendTimer.reset();
    m_window->setHidden(true);
}

void PostingWaitWindow::show()
{
    m_window->setHidden(false);
    if (m_sendTimer)
        return;
    // The swap holds the picture and the flag weakly: the timer can never keep them alive.
    std::weak_ptr<kit::ImageView> picture = m_picture;
    std::weak_ptr<bool> flag = m_showImage;
    auto swap = [picture, flag] {
        auto view = picture.lock();
        auto showImage = flag.lock();
        if (!view || !showImage)
            return;
        view->setImage(kit::Image::named(*showImage ? "loading_d1.png" : "loading_d2.png"));
        *showImage = !*showImage;
    };
    swap(); // the animation starts at once
    m_sendTimer = kit::Timer::scheduled(swapInterval, true, swap);
}

void PostingWaitWindow::hide()
{
    m_window->setHidden(true);
    m_sendTimer.reset();
}

bool PostingWaitWindow::isShowing() const { return !m_window->isHidden(); }

} // namespace mirel
