#pragma once

#include <filesystem>

namespace kit::test {

// A fresh app home in a temporary folder for one test; removed when the object goes.
// Also resets the main loop, the notification centre, the user defaults, the interface
// (windows, first responder, keyboard, touches, device profile) and the stand-ins for the
// outside services (their settings, recorder and state; URLs are recorded, never opened).
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    const std::filesystem::path& path() const { return m_path; }

private:
    static void resetServices();
    std::filesystem::path m_path;
};

} // namespace kit::test
