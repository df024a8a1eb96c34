#pragma once

namespace kit {

class Application;

// What shows the launched app and feeds it input until it ends: a desktop window, or nothing
// (the headless host). It reports focus, minimising and closing to the application object.
class ApplicationHost {
public:
    virtual ~ApplicationHost() = default;
    // Runs the launched app until it has terminated; returns the process's exit status.
    virtual int run(Application& app) = 0;
};

} // namespace kit
