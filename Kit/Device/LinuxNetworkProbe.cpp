/*
 * Finds the interface that carries the default route, then turns that interface's state into
 * reachability flags. The IPv6 table is consulted only when the IPv4 one was read and gave no
 * route; an unreadable IPv4 table ends the search with nullopt. The tables and device files are
 * read again on each call, so no result is kept between calls.
 */
#include "Kit/Device/LinuxNetworkProbe.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Text.h"

#include <limits>
#include <sstream>

namespace kit {

LinuxNetworkProbe::LinuxNetworkProbe(std::filesystem::path root)
    : m_root(std::move(root))
{
}

std::optional<std::string> LinuxNetworkProbe::defaultRouteInterface() const
{
    auto table = readFile(m_root / "proc/net/route");
    if (!table)
        return std::nullopt;
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line is the heading.
    std::istringstream lines(*table);
    std::string line;
    std::getline(lines, line);
    std::string best;
    long bestMetric = std::numeric_limits<long>::max();
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
            continue;
        // Flags are hexadecimal and bit 0 means the route is up: 0003 passes, 0002 does not.
        bool up = std::strtoul(flags.c_str(), nullptr, 16) & 1;
        if (destination != "00000000" || mask != "00000000" || !up || iface == "lo")
            continue;
        long m = std::strtol(metric.c_str(), nullptr, 10);
        // The lowest metric wins, as in the kernel: of 600 and 100, the route with 100 is taken.
        // On a tie the earlier row stays.
        if (m < bestMetric) {
            bestMetric = m;
            best = iface;
        }
    }
    if (!best.empty())
        return best;
    // An IPv6-only network: destination ::/0 in the IPv6 table.
    if (auto table6 = readFile(m_root / "proc/net/ipv6_route")) {
        std::istringstream lines6(*table6);
        while (std::getline(lines6, line)) {
            auto fields = split(trimWhitespace(line), ' ');
            // Empty pieces between padded columns are dropped, so the fixed indexes below hold.
            std::vector<std::string> parts;
            for (auto& f : fields) {
                if (!f.empty())
                    parts.push_back(f);
            }
            // Field 0 is the destination, 1 its prefix length in hexadecimal, 8 the flags and 9
            // the interface. Metrics are not compared here: the first route that is up answers.
            if (parts.size() < 10 || parts[0] != std::string(32, '0') || parts[1] != "00" || parts[9] == "lo")
                continue;
            bool up = std::strtoul(parts[8].c_str(), nullptr, 16) & 1;
            if (up)
                return parts[9];
        }
    }
    return std::string();
}

std::optional<std::uint32_t> LinuxNetworkProbe::internetFlags()
{
    auto iface = defaultRouteInterface();
    if (!iface)
        return std::nullopt;
    // No route is a known answer, so it gives 0 rather than nullopt. The name becomes a path
    // component below, hence the check.
    if (iface->empty() || !isSafeFileName(*iface))
        return 0u;
    auto device = m_root / "sys/class/net" / *iface;
    // "unknown" is what tunnels and some drivers report while they carry traffic.
    std::string state = trimWhitespace(readFile(device / "operstate").value_or("unknown"));
    if (state != "up" && state != "unknown")
        return 0u;
    std::string uevent = readFile(device / "uevent").value_or("");
    bool cellular = uevent.find("DEVTYPE=wwan") != std::string::npos || iface->starts_with("wwan") || iface->starts_with("rmnet")
        || iface->starts_with("ccmni");
    return cellular ? (ReachabilityFlags::Reachable | ReachabilityFlags::IsWWAN) : ReachabilityFlags::Reachable;
}

std::optional<std::string> LinuxNetworkProbe::currentRadioAccessTechnology()
{
    return std::nullopt;
}

} // namespace kit
