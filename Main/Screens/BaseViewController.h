#pragma once

#include "Kit/UI/Navigation/ViewController.h"

namespace mirel {

// The base of nearly every screen: a light status bar and, on a pushed screen, the picture
// back button close to the left edge.
class BaseViewController : public kit::ViewController {
public:
    const char* className() const override { return "BaseViewController"; }

    // Subclasses call it first.
    void viewDidLoad() override;
    // Back one screen, animated.
    virtual void backAction();
    // Back to the root of the stack in one animated pop.
    virtual void homeAction();
};

} // namespace mirel
