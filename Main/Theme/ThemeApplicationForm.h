#pragma once

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Text/TextField.h"
#include "Kit/UI/Text/TextView.h"

#include <memory>
#include <string>
#include <string_view>

namespace mirel {

// The pieces both steps of the application form are made of, top to bottom in a scroll view
// with 300 points of room below the screen so the lower boxes can be brought above the
// keyboard: the notice strip, captions, one-line boxes, the long-text box with its placeholder
// label, and the green button.
class ThemeApplicationForm {
public:
    static constexpr double boxHeight = 47;
    static constexpr double textBoxHeight = 175;

    // A QQ number: 5 to 10 ASCII digits and nothing else (no sign, no spaces).
    static bool isQQNumber(std::string_view text);
    // Long texts are counted in UTF-16 units.
    static constexpr std::size_t minimumTextLength = 30;
    static bool isLongEnough(const std::string& text);

    // The scroll view filling the screen under the bars, added to `view`.
    static std::shared_ptr<kit::ScrollView> addScrollView(kit::View& view);
    // The yellow strip at the top with its notice; answers its bottom.
    static double addNoticeStrip(kit::View& parent, const std::string& notice);
    // A caption at `top`; answers its bottom.
    static double addCaption(kit::View& parent, const std::string& text, double top, double width = 100);
    // A white bordered box at `top` of `height`.
    static std::shared_ptr<kit::View> addBox(kit::View& parent, double top, double height);
    // A one-line box at `top` holding a text field with `placeholder`.
    static std::shared_ptr<kit::TextField> addFieldBox(kit::View& parent, double top, const std::string& placeholder,
        std::shared_ptr<kit::View>* box = nullptr);
    // The long-text box's text view (system 17) inside `box`.
    static std::shared_ptr<kit::TextView> addTextView(kit::View& box);
    // The placeholder label inside a text view.
    static std::shared_ptr<kit::Label> addHintLabel(kit::TextView& textView, const std::string& text, kit::Rect frame, double fontSize);
    // The full-width green button at `top`.
    static std::shared_ptr<kit::Button> addButton(kit::View& parent, const std::string& title, double top);
};

} // namespace mirel
