#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

class View;

// One thing on a navigation bar or a toolbar: a title or a picture that acts when tapped, a
// view of the app's own, or a space (a fixed width, which may be negative to pull the next
// item towards the edge, or a flexible one that takes what is left on a toolbar).
class BarButtonItem {
public:
    enum class Kind { Title, Image, CustomView, FixedSpace, FlexibleSpace };
    using Action = std::function<void()>;

    static std::shared_ptr<BarButtonItem> withTitle(std::string title, Action action = {});
    static std::shared_ptr<BarButtonItem> withImage(ImagePtr image, Action action = {});
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);
    static std::shared_ptr<BarButtonItem> flexibleSpace();

    Kind kind() const { return m_kind; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const ImagePtr& image() const { return m_image; }
    const std::shared_ptr<View>& customView() const { return m_customView; }
    // The width of a fixed space (or of a titled item, when above 0).
    double width() const { return m_width; }
    void setWidth(double width) { m_width = width; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    std::optional<Color> tintColor() const { return m_tint; }
    void setTintColor(std::optional<Color> color) { m_tint = color; }
    void setAction(Action action) { m_action = std::move(action); }
    // What a tap on the item does.
    void perform() const;

private:
    Kind m_kind = Kind::Title;
    std::string m_title;
    ImagePtr m_image;
    std::shared_ptr<View> m_customView;
    double m_width = 0;
    bool m_enabled = true;
    std::optional<Color> m_tint;
    Action m_action;
};

using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

} // namespace kit
