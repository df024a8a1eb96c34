/*
 * Answers none for each identifier: macaddress() has no address to give, and the two digests
 * return on that before reaching md5, so callers must cope with a missing identifier.
 */
#include "Main/Support/DeviceIdentifier.h"

#include "Main/Support/StringMD5.h"

namespace mirel {

std::optional<std::string> DeviceIdentifier::macaddress()
{
    return std::nullopt;
}

std::optional<std::string> DeviceIdentifier::uniqueDeviceIdentifier(const std::string& bundleIdentifier)
{
    auto address = macaddress();
    if (!address)
        return std::nullopt;
    return md5(*address + bundleIdentifier);
}

std::optional<std::string> DeviceIdentifier::uniqueGlobalDeviceIdentifier()
{
    auto address = macaddress();
    if (!address)
        return std::nullopt;
    return md5(*address);
}

} // namespace mirel
