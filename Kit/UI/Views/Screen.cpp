#include "Kit/UI/Views/Screen.h"

#include "Kit/Graphics/ImageCatalog.h"
#include "Kit/UI/Views/Renderer.h"

namespace kit {

const std::vector<DeviceProfile>& Screen::profiles()
{
    static const std::vector<DeviceProfile> list {
        {"375x667", {375, 667}, 2, {750, 1334}},
        {"320x568", {320, 568}, 2, {640, 1136}},
        {"320x480", {320, 480}, 2, {640, 960}},
        // The large phone at scale 3, and the same phone with its display zoomed: it then shows
        // the 375 x 667 interface drawn at scale 3.
        {"414x736", {414, 736}, 3, {1242, 2208}},
        {"375x667-zoomed", {375, 667}, 3, {1125, 2001}},
    };
    return list;
}

const DeviceProfile& Screen::defaultProfile() { return profiles().front(); }

std::optional<DeviceProfile> Screen::profileNamed(std::string_view name)
{
    for (auto& p : profiles())
        if (p.name == name)
            return p;
    return std::nullopt;
}

Screen::Screen()
    : m_profile(defaultProfile())
{
}

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

void Screen::setProfile(const DeviceProfile& profile)
{
    m_profile = profile;
    ImageCatalog::shared().setDefaultScale(profile.scale);
    Renderer::setNeedsDisplay();
}

} // namespace kit
