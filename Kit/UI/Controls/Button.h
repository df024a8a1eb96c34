#pragma once

#include "Kit/UI/Controls/Control.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"

#include <map>
#include <optional>
#include <string>

namespace kit {

enum class ButtonType { Custom, System };

// A control with a title, a picture and a background picture per state. The picture and the
// title stand side by side, centred in the content rectangle (the bounds less the content
// insets); each is then moved by its own insets. A state without its own value shows the
// normal state's. While highlighted, a picture without a highlighted version is drawn darker
// unless adjustsImageWhenHighlighted is off.
class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    explicit Button(const Rect& frame, ButtonType type = ButtonType::Custom);

    const char* className() const override { return "Button"; }
    std::string debugDescription() const override;

    ButtonType buttonType() const { return m_type; }

    void setTitle(std::optional<std::string> title, unsigned state = ControlStateNormal);
    std::optional<std::string> titleForState(unsigned state) const;
    void setAttributedTitle(std::optional<AttributedString> title, unsigned state = ControlStateNormal);
    void setTitleColor(const Color& color, unsigned state = ControlStateNormal);
    Color titleColorForState(unsigned state) const;
    void setImage(ImagePtr image, unsigned state = ControlStateNormal);
    ImagePtr imageForState(unsigned state) const;
    void setBackgroundImage(ImagePtr image, unsigned state = ControlStateNormal);
    ImagePtr backgroundImageForState(unsigned state) const;

    std::string currentTitle() const;
    ImagePtr currentImage() const;
    ImagePtr currentBackgroundImage() const;
    Color currentTitleColor() const;

    // The title's label (its font and alignment are the button's) and the picture's view.
    const std::shared_ptr<Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<ImageView>& imageView() const { return m_imageView; }

    EdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(EdgeInsets insets);
    EdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(EdgeInsets insets);
    EdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(EdgeInsets insets);
    bool adjustsImageWhenHighlighted() const { return m_adjustsWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool on);
    bool adjustsImageWhenDisabled() const { return m_adjustsWhenDisabled; }
    void setAdjustsImageWhenDisabled(bool on);

    enum class HorizontalAlignment { Center, Left, Right };
    void setContentHorizontalAlignment(HorizontalAlignment a);

    Rect contentRectForBounds(const Rect& bounds) const;
    Rect imageRectForContentRect(const Rect& contentRect) const;
    Rect titleRectForContentRect(const Rect& contentRect) const;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(Canvas& canvas, const Rect& rect) override;
    // Paints within its bounds.
    std::optional<Rect> paintedArea(const Rect& bounds) const override;

protected:
    void stateDidChange() override;

private:
    template<typename T>
    std::optional<T> lookup(const std::map<unsigned, T>& values, unsigned state) const;
    // Keeps a value for a state, or with none lets the state fall back again, and redraws.
    template<typename T>
    void setForState(std::map<unsigned, T>& values, unsigned state, std::optional<T> value);
    void refresh();
    Size titleSize() const;
    Size imageSize() const;

    ButtonType m_type;
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, AttributedString> m_attributedTitles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, ImagePtr> m_images;
    std::map<unsigned, ImagePtr> m_backgroundImages;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_imageView;
    EdgeInsets m_contentInsets, m_titleInsets, m_imageInsets;
    bool m_adjustsWhenHighlighted = true;
    bool m_adjustsWhenDisabled = true;
    HorizontalAlignment m_horizontal = HorizontalAlignment::Center;
};

using ButtonPtr = std::shared_ptr<Button>;

} // namespace kit
