#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kit {

// Reachability flags of a route, bit for bit as the phone's reachability service reports them.
namespace ReachabilityFlags {
inline constexpr std::uint32_t TransientConnection = 1u << 0;
inline constexpr std::uint32_t Reachable = 1u << 1;
inline constexpr std::uint32_t ConnectionRequired = 1u << 2;
inline constexpr std::uint32_t ConnectionOnTraffic = 1u << 3;
inline constexpr std::uint32_t InterventionRequired = 1u << 4;
inline constexpr std::uint32_t ConnectionOnDemand = 1u << 5;
inline constexpr std::uint32_t IsWWAN = 1u << 18;
} // namespace ReachabilityFlags

// The telephony service's names of radio access technologies.
namespace RadioAccessTechnology {
inline constexpr const char* GPRS = "CTRadioAccessTechnologyGPRS";
inline constexpr const char* Edge = "CTRadioAccessTechnologyEdge";
inline constexpr const char* WCDMA = "CTRadioAccessTechnologyWCDMA";
inline constexpr const char* HSDPA = "CTRadioAccessTechnologyHSDPA";
inline constexpr const char* HSUPA = "CTRadioAccessTechnologyHSUPA";
inline constexpr const char* CDMA1x = "CTRadioAccessTechnologyCDMA1x";
inline constexpr const char* eHRPD = "CTRadioAccessTechnologyeHRPD";
inline constexpr const char* LTE = "CTRadioAccessTechnologyLTE";
} // namespace RadioAccessTechnology

// Where the device's connection facts come from. The app uses LinuxNetworkProbe; tests put in
// their own (Reachability::setProbe).
class NetworkProbe {
public:
    virtual ~NetworkProbe() = default;
    // Flags of the route to the internet; nullopt when they cannot be read.
    virtual std::optional<std::uint32_t> internetFlags() = 0;
    // The cellular radio's technology; nullopt when none is reported.
    virtual std::optional<std::string> currentRadioAccessTechnology() = 0;
};

} // namespace kit
