#pragma once

#include "Kit/UI/Views/View.h"

#include <functional>
#include <memory>
#include <string>

namespace mirel::test {

// A screen's picture line as the check of one picture collected at two addresses drives it: the
// same file served at both `addresses` (a reply's picture uploaded again gets a new address).
struct CollectLine {
    std::string addresses[2];
    // Shows the picture at addresses[which] on a line of the screen; false when it did not arrive.
    std::function<bool(int which)> show;
    // Taps collect on the line shown last.
    std::function<void()> collect;
    // The collect button of the line shown last: its label, and whether it takes a tap.
    std::function<std::string()> label;
    std::function<bool()> takesTaps;
    // Where the screen's messages show.
    std::function<std::shared_ptr<kit::View>()> messages;
    // Opens the screen anew.
    std::function<void()> reopen;
};

// Collected at the first address, the picture goes to the album once and the line reads 已收藏.
// At the second address the line reads 收藏 (the favourites never saw that address, and showing a
// line works no key out); collected there, nothing goes to the album again, the user is told
// "已收藏", the line reads 已收藏, and the favourites hold the picture once, at both addresses.
// The screen and the store opened anew show the second address collected before any act. Let go
// afterwards (as the 我的 page does, by its key), the picture is a favourite at neither address.
// `bytes`: the file served at both.
void checkCollectAtTwoAddresses(const CollectLine& line, const std::string& bytes);

} // namespace mirel::test
