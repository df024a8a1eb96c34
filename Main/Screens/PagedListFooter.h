#pragma once

#include "Kit/UI/Controls/Button.h"

#include <functional>
#include <memory>
#include <string>

namespace mirel {

// The footer every paged list shows under its rows: a plain button as wide as the screen and
// 40 high, with a grey label (tag 2001) and a grey spinner (tag 2000) to its left, the pair
// centred. It reads "正在加载" with the spinner turning while more may come.
class PagedListFooter {
public:
    static constexpr std::int64_t labelTag = 2001;
    static constexpr std::int64_t spinnerTag = 2000;
    static constexpr double height = 40;

    // The footer, showing "正在加载" with the spinner turning; a tap runs `onTap`.
    static std::shared_ptr<kit::Button> make(std::function<void()> onTap);

    // A page arrived: hidden when the list is empty or no more may come, else "正在加载",
    // enabled, spinner turning.
    static void stopLoading(kit::Button& footer, bool listEmpty, bool isMore);
    // Shown and disabled with `text` and no spinner.
    static void showText(kit::Button& footer, const std::string& text);
    // Taps are ignored until the next stopLoading.
    static void startLoading(kit::Button& footer);
    // Centres the label and the spinner left of it.
    static void centre(kit::Button& footer);
    static std::string text(const kit::Button& footer);
};

} // namespace mirel
