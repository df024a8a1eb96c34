#pragma once

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/UI/Text/TextField.h"
#include "Kit/UI/Views/View.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class ImageView;
class Label;
class GestureRecognizer;
class PanGestureRecognizer;
} // namespace kit

namespace mirel {

class AddLabelView;

// What a text box tells the screen it lies on: a move step, a tap on its delete button, a
// stretch step and a tap on its frame. The screen owns the box list and the colour rules.
class PanGestureSwipDoneDelegate {
public:
    virtual ~PanGestureSwipDoneDelegate() = default;
    // `original`: where the move began, in the box; `origin`: the box's new origin.
    virtual void panGestureSwipDoneWithOriginalLocation(kit::Point original, kit::Point origin, AddLabelView& box) = 0;
    virtual void deleteClickDone(AddLabelView& box) = 0;
    // `original`: where the stretch began; `current`: the stretch point (both in the box).
    virtual void lashenClickDoneWithOriginalLocation(kit::Point original, kit::Point current, AddLabelView& box) = 0;
    virtual void tapClickDone(AddLabelView& box) = 0;
};

// The dotted frame of a text box: a row of 3 x 3-point dots 6 points apart around `cropRect`,
// of which only the outer half shows (the inside of the rectangle is clipped away).
class CSCropViewLayer : public kit::View {
public:
    explicit CSCropViewLayer(const kit::Rect& frame);
    const char* className() const override { return "CSCropViewLayer"; }

    const kit::Rect& cropRect() const { return m_cropRect; }
    void setCropRegionRect(const kit::Rect& rect);
    const kit::Color& boardColor() const { return m_boardColor; }
    void setBoardColor(const kit::Color& color);

    void draw(kit::Canvas& canvas, const kit::Rect& rect) override;

private:
    kit::Rect m_cropRect;
    kit::Color m_boardColor = kit::Color::black();
};

// One text box of the free editor: a multi-line centred label inset 12.5 points in the box, a
// dotted frame around it, a delete button at the upper left and a stretch handle at the lower
// right. One finger moves the box or, on the handle, stretches it; typing goes into a hidden
// entry field the box owns (the input method's composition included), and after every edit and
// stretch the font takes one 2-point step towards a text that just fills the label, kept within
// 10..100 points.
class AddLabelView : public kit::View, public kit::TextFieldDelegate {
public:
    static constexpr const char* placeholderText = "点击输入文字";
    static constexpr double inset = 12.5;
    static constexpr double smallestFontSize = 10;
    static constexpr double largestFontSize = 100;
    static kit::Color activeFrameColor();

    explicit AddLabelView(const kit::Rect& frame);
    ~AddLabelView() override;
    const char* className() const override { return "AddLabelView"; }

    // Builds the subviews; called once by make().
    static std::shared_ptr<AddLabelView> make(const kit::Rect& frame);

    void hideBorderSide();
    void showBorderSide();
    void setBorderColor(const kit::Color& color);
    // The label's font (bold with the outline), then its text with the fill, the stroke and the
    // stroke width (percent of the font size; negative fills and strokes).
    void setBorderWithBorderColor(const kit::Color& stroke, const kit::Color& fill, float width);
    void textLabelSetFont(const std::string& text);

    void tapClick();
    void deleteClick();
    void textFieldChanged(const kit::Notification& notification);
    // Actions of pan recognisers.
    void panGestureSwipDone(kit::GestureRecognizer& gesture);
    void lashenpanGesturepanSwipDone(kit::GestureRecognizer& gesture);
    // One 2-point step of the font towards a text that just fills the label.
    void fitStep();

    // kit::TextFieldDelegate
    bool textFieldShouldReturn(kit::TextField& field) override;

    // Fields the editor reads and sets.
    bool isResponderInput = true;
    bool isBorder = false;
    std::int32_t style = 0;
    std::int32_t cellIndex = 0;
    kit::Color wordColor = kit::Color::clear();
    kit::Color wordLabelBackViewColor = kit::Color::clear();
    std::int32_t selectWordPanel = 0;
    kit::Color foregroundColor = kit::Color::black();
    kit::Color drawBorderColor = kit::Color::clear();
    std::weak_ptr<PanGestureSwipDoneDelegate> panGestureSwipDoneDelegate;
    kit::Point originalLocation;
    kit::Point lashenOriginalLocation;
    kit::Size originalSize;
    kit::Size imgSize;

    float fontSize() const { return m_fontSize; }
    const std::shared_ptr<kit::Label>& lable() const { return m_lable; }
    const std::shared_ptr<kit::ImageView>& dashedBoxView() const { return m_dashedBoxView; }
    const std::shared_ptr<kit::TextField>& textFiled() const { return m_textFiled; }
    const std::shared_ptr<CSCropViewLayer>& cropView() const { return m_cropView; }
    const std::shared_ptr<kit::ImageView>& deleImageView() const { return m_deleImageView; }
    const std::shared_ptr<kit::ImageView>& lashenImageView() const { return m_lashenImageView; }

private:
    void build();
    std::shared_ptr<PanGestureSwipDoneDelegate> delegate() const { return panGestureSwipDoneDelegate.lock(); }

    float m_fontSize = 15;
    std::shared_ptr<kit::ImageView> m_deleImageView;
    std::shared_ptr<kit::ImageView> m_lashenImageView;
    std::shared_ptr<CSCropViewLayer> m_cropView;
    std::shared_ptr<kit::Label> m_lable;
    std::shared_ptr<kit::ImageView> m_dashedBoxView;
    std::shared_ptr<kit::TextField> m_textFiled;
    // Last, so the observations end before anything they touch is destroyed.
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
