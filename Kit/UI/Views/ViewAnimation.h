#pragma once

#include "Kit/UI/Views/AnimationCurve.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
        bool capturing = false;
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

    // Interactive transitions: while capturing, animation blocks record what they change
    // (each view's value before and after) and keep their completions instead of animating,
    // so a finger can then move the changes to any fraction and finish or undo them.
    struct CapturedChange {
        std::weak_ptr<View> view;
        std::string key;
        std::vector<double> from, to;
    };
    struct Capture {
        std::vector<CapturedChange> changes;
        std::vector<std::function<void(bool)>> completions;
        double duration = 0;
    };
    static void beginCapture();
    static Capture endCapture();
    static void noteCapturedChange(const std::shared_ptr<View>& view, const std::string& key, const std::vector<double>& from,
        const std::vector<double>& to);
    // Puts a captured value back on its view (the frame, centre, bounds, transform, alpha and
    // background colour keys).
    static void applyCapturedValue(View& view, const std::string& key, const std::vector<double>& value);

    static void resetForTesting();
};

} // namespace kit
