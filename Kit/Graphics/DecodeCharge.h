#pragma once

#include "Kit/Graphics/PixelBudget.h"

#include <cstddef>

namespace kit {

// The charge a decode of a still (a JPEG, a PNG) takes on the app's pixel budget for what it is
// about to allocate, held until the decode ends; the picture it hands on is then its caller's.
// On a worker it waits for room (PixelBudget::acquire). The main thread never waits, since a
// screen must not hang: a decode there (the app's own small pictures) is charged when it fits
// now and goes uncharged when it does not. Callers must not hold a work charge of their own
// while they decode (the budget's rule: work that holds a charge waits for nothing else).
PixelBudget::Charge chargeDecode(std::size_t bytes);

} // namespace kit
