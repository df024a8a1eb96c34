#pragma once

#include "Kit/UI/Text/TextField.h"
#include "Kit/UI/Views/View.h"

#include <memory>

namespace kit {
class Button;
} // namespace kit

namespace mirel {

// The search screen's part of the navigation bar, as wide as the screen: the rounded search box
// with its magnifier and field ("输入你想搜索的模板名", the search return key), and "取消" at the
// right. The owner wires the field's delegate and the button.
class SearchBarView : public kit::View {
public:
    explicit SearchBarView(double width);
    const char* className() const override { return "SearchBarView"; }

    const std::shared_ptr<kit::TextField>& field() const { return m_field; }
    const std::shared_ptr<kit::Button>& cancelButton() const { return m_cancelButton; }

private:
    std::shared_ptr<kit::TextField> m_field;
    std::shared_ptr<kit::Button> m_cancelButton;
};

} // namespace mirel
