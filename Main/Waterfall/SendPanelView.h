#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Views/View.h"

#include <functional>
#include <memory>

namespace kit {
class Button;
class ImageView;
} // namespace kit

namespace mirel {

// The send panel that slides up from the bottom of a picture page when a picture is tapped: a
// preview of the picture in a white box, and the buttons send, favourite (tag 102) and hide. It
// lies just below the page area while hidden and 166 points higher while shown; its slides take
// 0.3 seconds. It only shows and reports: the screen that owns it does what the buttons mean.
class SendPanelView : public kit::View {
public:
    static constexpr double panelHeight = 166;
    static constexpr double previewSide = 126;
    static constexpr std::int64_t favoriteButtonTag = 102;
    static constexpr double slideDuration = 0.3;

    // `pageHeight`: the height of the page area the panel slides over (the grid above it).
    SendPanelView(double width, double pageHeight);
    const char* className() const override { return "SendPanelView"; }

    double hiddenTop() const { return m_pageHeight; }
    double shownTop() const { return m_pageHeight - panelHeight; }
    bool isShown() const { return top() == shownTop(); }
    bool isHidden() const { return top() == hiddenTop(); }
    // Slides to the shown or hidden position; `beforeSlide` runs inside the animation.
    void slide(bool shown, const std::function<void()>& beforeSlide = {});

    // Shows `image` in the preview, fitted into the box at its own proportions.
    void showPreview(const kit::ImagePtr& image);
    // Where a picture of `size` sits in the preview box.
    static kit::Rect previewFrame(kit::Size size);

    const std::shared_ptr<kit::View>& previewBackView() const { return m_previewBackView; }
    const std::shared_ptr<kit::ImageView>& previewImageView() const { return m_previewImageView; }
    const std::shared_ptr<kit::Button>& sendButton() const { return m_sendButton; }
    const std::shared_ptr<kit::Button>& favoriteButton() const { return m_favoriteButton; }
    const std::shared_ptr<kit::Button>& hideButton() const { return m_hideButton; }

private:
    double m_pageHeight;
    std::shared_ptr<kit::View> m_previewBackView;
    std::shared_ptr<kit::ImageView> m_previewImageView;
    std::shared_ptr<kit::Button> m_sendButton;
    std::shared_ptr<kit::Button> m_favoriteButton;
    std::shared_ptr<kit::Button> m_hideButton;
};

} // namespace mirel
