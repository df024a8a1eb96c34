#pragma once

#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/View.h"

#include <memory>

namespace mirel::desktop {

// The starting screen: the app's name, a line saying it is starting, and the touch check.
class StartingView : public kit::View {
public:
    explicit StartingView(const kit::Rect& frame);
    const char* className() const override { return "StartingView"; }

    // Where the touch check stands, in this view's coordinates: 200 × 44 points, centred
    // horizontally, its centre 60 points below the view's middle.
    kit::Rect touchCheckFrame() const;
    int touchCount() const { return m_touches; }

    void draw(kit::Canvas& canvas, const kit::Rect& rect) override;
    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesCancelled(const kit::TouchSet& touches, const kit::Event& event) override;

private:
    void rebuildCaption();
    std::unique_ptr<kit::TextLayout> m_title;
    std::unique_ptr<kit::TextLayout> m_subtitle;
    std::unique_ptr<kit::TextLayout> m_caption;
    bool m_pressed = false;
    int m_touches = 0;
};

} // namespace mirel::desktop
