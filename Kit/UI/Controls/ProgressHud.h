#pragma once

#include "Kit/Graphics/Font.h"
#include "Kit/UI/Views/View.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {

class ActivityIndicator;
class Label;

// The heads-up overlay: a dark rounded box in the middle of the view it covers, with a spinner,
// a picture of the caller's or nothing above a main line and a smaller (or bold) details text.
// It fades in and out over 0.3 s, takes the touches on the view it covers while it stands, and
// removes itself when hidden (unless told to stay). Waiting to hide uses the main loop's
// timers: no thread ever sleeps for it.
class ProgressHud : public View {
public:
    enum class Mode { Indeterminate, Text, CustomView };
    static constexpr double fadeDuration = 0.3;

    explicit ProgressHud(const Rect& frame);
    // A new overlay covering `view`'s bounds, added on top of its subviews and shown.
    static std::shared_ptr<ProgressHud> showOn(View& view, bool animated);

    const char* className() const override { return "ProgressHud"; }
    std::string debugDescription() const override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    const std::string& labelText() const { return m_labelText; }
    void setLabelText(const std::string& text);
    const std::string& detailsLabelText() const { return m_detailsText; }
    void setDetailsLabelText(const std::string& text);
    void setDetailsLabelFont(const Font& font);
    void setCustomView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& customView() const { return m_customView; }
    void setRemoveFromSuperViewOnHide(bool remove) { m_removeOnHide = remove; }
    // Runs once, after the overlay has hidden (and left its view).
    void setCompletion(std::function<void()> completion) { m_completion = std::move(completion); }

    void show(bool animated);
    void hide(bool animated);
    // Hides after `delay` seconds on the main loop; nothing happens if the overlay is gone.
    void hide(bool animated, double delay);
    bool isShowing() const { return m_showing; }

    void layoutSubviews() override;
    void draw(Canvas& canvas, const Rect& rect) override;

private:
    void finishHiding();
    Rect boxRect() const;

    Mode m_mode = Mode::Indeterminate;
    std::string m_labelText;
    std::string m_detailsText;
    std::shared_ptr<Label> m_label;
    std::shared_ptr<Label> m_details;
    std::shared_ptr<ActivityIndicator> m_spinner;
    std::shared_ptr<View> m_customView;
    bool m_removeOnHide = true;
    bool m_showing = false;
    std::uint64_t m_hideGeneration = 0;
    std::function<void()> m_completion;
};

} // namespace kit
