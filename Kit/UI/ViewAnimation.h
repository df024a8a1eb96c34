#pragma once

#include "Kit/UI/AnimationCurve.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kit {

class View;

// The bookkeeping behind View::animate: the open animation block (if any) that setters record
// their changes into, and which views are still moving, so the host knows to keep painting.
class ViewAnimation {
public:
    struct Context {
        double start = 0;    // on the clock, after the delay
        double duration = 0;
        AnimationCurve curve = AnimationCurve::EaseInOut;
    };

    // The innermost open block that animates (duration above 0), or null.
    static const Context* current();

    static void run(double duration, double delay, AnimationCurve curve, const std::function<void()>& animations,
        std::function<void(bool)> completion);
    static void runWithoutAnimation(const std::function<void()>& changes);

    // Views with running animations register here; the list is pruned as they finish or go.
    static void noteAnimating(const std::shared_ptr<View>& view);
    // Something that changes by itself over time (a spinning indicator, an animated picture)
    // holds a token while it does.
    class ContinuousToken {
    public:
        ContinuousToken();
        ~ContinuousToken();
        ContinuousToken(const ContinuousToken&) = delete;
        ContinuousToken& operator=(const ContinuousToken&) = delete;
    };
    // True while anything on screen moves by itself: the host keeps painting frames.
    static bool hasActiveAnimations();

    static void resetForTesting();
};

} // namespace kit
