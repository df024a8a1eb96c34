/*
 * Runs the probe against a small fake tree of route tables and interface files under a temporary
 * home, so the machine's own network never decides a result. Each step rewrites the files and asks
 * again, which works because the probe reads them afresh at every call.
 */
#include "Kit/Core/Files.h"
#include "Kit/Device/LinuxNetworkProbe.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;
using namespace kit::ReachabilityFlags;

namespace {

const char* routeHeading = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// A folder laid out like /proc and /sys with the given route table and interfaces.
struct FakeSystem {
    explicit FakeSystem(const std::filesystem::path& root)
        : root(root)
    {
    }
    // Replaces the whole table, so routes from an earlier call are gone; an empty string leaves
    // the heading alone.
    void routes(const std::string& lines) { writeFileAtomically(root / "proc/net/route", routeHeading + lines); }
    void interface(const std::string& name, const std::string& state, const std::string& uevent = "")
    {
        writeFileAtomically(root / "sys/class/net" / name / "operstate", state + "\n");
        writeFileAtomically(root / "sys/class/net" / name / "uevent", uevent);
    }
    std::filesystem::path root;
};

TEST(LinuxNetworkProbeTest, ReadsTheKindOfTheDefaultRoute)
{
    test::TemporaryHome home;
    FakeSystem sys(home.path() / "root");
    LinuxNetworkProbe probe(sys.root);
    EXPECT_EQ(probe.internetFlags(), std::nullopt); // no route table at all

    sys.interface("wlp2s0", "up", "DEVTYPE=wlan\nINTERFACE=wlp2s0\n");
    sys.interface("wwan0", "up", "DEVTYPE=wwan\n");
    sys.interface("enp0s3", "down");
    sys.routes("wlp2s0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n");
    EXPECT_EQ(probe.internetFlags(), 0u); // a local network, no default route

    sys.routes("wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
               "wwan0\t00000000\t0101000A\t0003\t0\t0\t700\t00000000\t0\t0\t0\n");
    EXPECT_EQ(probe.defaultRouteInterface(), "wlp2s0");
    EXPECT_EQ(probe.internetFlags(), Reachable);

    // The lower metric wins, not the first row: 700 on wwan0 beats 900 on wlp2s0, and its DEVTYPE
    // adds IsWWAN.
    sys.routes("wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t900\t00000000\t0\t0\t0\n"
               "wwan0\t00000000\t0101000A\t0003\t0\t0\t700\t00000000\t0\t0\t0\n");
    EXPECT_EQ(probe.internetFlags(), Reachable | IsWWAN);
    EXPECT_EQ(probe.currentRadioAccessTechnology(), std::nullopt);

    sys.routes("enp0s3\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    EXPECT_EQ(probe.internetFlags(), 0u); // the cable is out

    // Joined into a path, this name would climb out of sys/class/net; such a route counts as
    // unreachable.
    sys.routes("../../x\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    EXPECT_EQ(probe.internetFlags(), 0u);
}

TEST(LinuxNetworkProbeTest, FallsBackToTheIpv6DefaultRoute)
{
    test::TemporaryHome home;
    FakeSystem sys(home.path() / "root");
    sys.routes("");
    // An operstate of "unknown" still counts as usable, unlike "down", and the empty uevent adds
    // no IsWWAN.
    sys.interface("eth0", "unknown");
    writeFileAtomically(sys.root / "proc/net/ipv6_route",
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003     eth0\n");
    LinuxNetworkProbe probe(sys.root);
    EXPECT_EQ(probe.internetFlags(), Reachable);
}

} // namespace
