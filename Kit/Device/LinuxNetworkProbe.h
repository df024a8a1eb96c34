#pragma once

#include "Kit/Device/NetworkProbe.h"

#include <filesystem>

namespace kit {

// Reads the connection kind from the kernel: the default route in /proc/net/route (or
// /proc/net/ipv6_route), and its interface under /sys/class/net. A mobile-broadband interface
// (DEVTYPE=wwan, or named wwan*, rmnet*, ccmni*) is the cellular route; anything else that is up
// (Wi-Fi, Ethernet, a tunnel) reaches the internet without it. Linux has no common source for the
// radio technology, so none is reported.
class LinuxNetworkProbe : public NetworkProbe {
public:
    // root: "/" normally; tests point it at a folder laid out like /proc and /sys.
    explicit LinuxNetworkProbe(std::filesystem::path root = "/");

    std::optional<std::uint32_t> internetFlags() override;
    std::optional<std::string> currentRadioAccessTechnology() override;

    // The interface of the default route, "" when there is none; nullopt when the route table
    // cannot be read.
    std::optional<std::string> defaultRouteInterface() const;

private:
    std::filesystem::path m_root;
};

} // namespace kit
