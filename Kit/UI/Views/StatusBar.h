#pragma once

#include "Kit/Graphics/Geometry.h"

namespace kit {

enum class StatusBarStyle { Default, LightContent };

// The 20-point strip at the top of the screen that the system owns: its text style (dark, or
// light for dark bars), whether it shows, and the tap on it that scrolls the front screen's
// list to the top.
class StatusBar {
public:
    static constexpr double height = 20;

    static StatusBar& shared();

    StatusBarStyle style() const { return m_style; }
    void setStyle(StatusBarStyle style) { m_style = style; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    // In screen points; empty while hidden.
    Rect frame() const;
    // A tap on the status bar: the key window's single scrolls-to-top scroll view goes to its
    // top. True when one did.
    bool tap();

    void resetForTesting();

private:
    StatusBar() = default;
    StatusBarStyle m_style = StatusBarStyle::Default;
    bool m_hidden = false;
};

} // namespace kit
