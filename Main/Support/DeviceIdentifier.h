#pragma once

#include <optional>
#include <string>

namespace mirel {

// Identifiers derived from the device's hardware address. Linux gives an app no stable hardware
// address of "en0" (and the app has no use for one: it identifies itself with its advertising
// identifier), so all three are none here.
class DeviceIdentifier {
public:
    static std::optional<std::string> macaddress();
    // md5 of the hardware address followed by the bundle identifier; none without an address.
    static std::optional<std::string> uniqueDeviceIdentifier(const std::string& bundleIdentifier);
    // md5 of the hardware address alone; none without an address.
    static std::optional<std::string> uniqueGlobalDeviceIdentifier();
};

} // namespace mirel
