#pragma once

#include "Kit/Graphics/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// A phone the app can be shown as: its screen in points, its scale, and its current display
// mode in pixels.
struct DeviceProfile {
    std::string name;
    Size size;         // points, portrait
    double scale = 2;  // pixels per point
    Size modePixels;   // the display's current mode
    bool operator==(const DeviceProfile&) const = default;
};

// The main screen, as a device profile. The app starts as the 375 × 667 phone at scale 2;
// tests and the desktop host choose another profile before building their windows.
class Screen {
public:
    static Screen& main();

    Rect bounds() const { return {0, 0, m_profile.size.width, m_profile.size.height}; }
    double scale() const { return m_profile.scale; }
    Size currentModeSize() const { return m_profile.modePixels; }
    const DeviceProfile& profile() const { return m_profile; }

    void setProfile(const DeviceProfile& profile);

    static const std::vector<DeviceProfile>& profiles();
    static const DeviceProfile& defaultProfile();
    // By name ("375x667", "320x568", "320x480", "414x736", "375x667-zoomed"); none for an unknown
    // name.
    static std::optional<DeviceProfile> profileNamed(std::string_view name);

private:
    Screen();
    DeviceProfile m_profile;
};

} // namespace kit
