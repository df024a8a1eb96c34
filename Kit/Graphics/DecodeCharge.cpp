/*
 * Charges a decode's bytes to the shared budget, choosing a blocking or non-blocking request by
 * calling thread.
 */
#include "Kit/Graphics/DecodeCharge.h"

#include "Kit/Core/Check.h"

#include <optional>

namespace kit {

PixelBudget::Charge chargeDecode(std::size_t bytes)
{
    PixelBudget& budget = PixelBudget::shared();
    if (!onMainThread())
        return budget.acquire(bytes);
    std::optional<PixelBudget::Charge> now = budget.tryAcquire(bytes);
    // A refusal becomes a default Charge, not an error.
    return now ? std::move(*now) : PixelBudget::Charge {};
}

} // namespace kit
