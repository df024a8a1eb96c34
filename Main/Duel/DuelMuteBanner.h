#pragma once

#include "Kit/UI/Views/View.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// The banner that covers the thread's input bar while the user is muted in the thread's theme:
// "你已被禁言：" and the time left, the numbers larger, centred with its icon. Built hidden.
class DuelMuteBanner : public kit::View {
public:
    static constexpr double barHeight = 53;

    DuelMuteBanner(double screenWidth, double top);
    const char* className() const override { return "DuelMuteBanner"; }

    // Rebuilds the text from the time left, in milliseconds (what is below a minute is dropped).
    void updateJinyanLable(std::int64_t leftTime);
    static std::string muteText(std::int64_t leftTime);

    const std::shared_ptr<kit::ImageView>& jinyanimgView() const { return m_icon; }
    const std::shared_ptr<kit::Label>& jinyanLable() const { return m_label; }

private:
    std::shared_ptr<kit::ImageView> m_background;
    std::shared_ptr<kit::ImageView> m_icon;
    std::shared_ptr<kit::Label> m_label;
};

} // namespace mirel
