/*
 * Checks the text that the shared network status object gives for the current connection. A fake
 * probe supplies the reachability flags and the radio technology, checkTheNetWorkingStatus turns
 * them into netWorkStr, and a manual clock lets the watcher notice later changes without real
 * waiting. The status object is a singleton, so the fixture resets it around each test.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/Reachability.h"
#include "Main/Network/CSCheckNetWorkingStatus.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;
using namespace kit::ReachabilityFlags;

namespace {

// Stands in for the device: a test assigns flags and radio, and the next query returns them. An
// empty flags value means that the query itself gave no answer, which is different from 0, an
// answer with no flag set.
class FakeProbe : public kit::NetworkProbe {
public:
    std::optional<std::uint32_t> flags = 0u;
    std::optional<std::string> radio;
    std::optional<std::uint32_t> internetFlags() override { return flags; }
    std::optional<std::string> currentRadioAccessTechnology() override { return radio; }
};

class CSCheckNetWorkingStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock and the probe are replaced before the status is reset, so nothing from here on
        // reads the real device or real time.
        kit::Clock::useManual();
        kit::Reachability::setProbe(probe);
        status().resetForTesting();
    }
    void TearDown() override
    {
        // Undone in the reverse order: the status is reset while the fake probe and manual clock
        // are still in place.
        status().resetForTesting();
        kit::Reachability::setProbe(nullptr);
        kit::Clock::useReal();
    }
    CSCheckNetWorkingStatus& status() { return CSCheckNetWorkingStatus::shareCSCheckNetWorkingStaus(); }

    kit::test::TemporaryHome home;
    // Created with the fixture, before SetUp runs, because SetUp hands it to Reachability. Tests
    // keep changing it through this same pointer.
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
};

TEST_F(CSCheckNetWorkingStatusTest, NamesTheConnectionKind)
{
    const std::uint32_t cellular = Reachable | IsWWAN;
    // A required connection counts as wifi if traffic can bring it up, but not if the user must
    // step in. On mobile data a known radio name decides; an unlisted one gives "3G". Without a
    // name the flags decide: transient with a connection required is "2G", transient alone is
    // "3G".
    struct Case {
        std::optional<std::uint32_t> flags;
        std::optional<std::string> radio;
        const char* text;
    } cases[] = {
        {Reachable, std::nullopt, "wifi"},
        {Reachable | ConnectionRequired | ConnectionOnTraffic, std::nullopt, "wifi"},
        {Reachable | ConnectionRequired, std::nullopt, "None Connection"},
        {Reachable | ConnectionRequired | ConnectionOnDemand | InterventionRequired, std::nullopt, "None Connection"},
        {0u, std::nullopt, "None Connection"},
        {std::nullopt, std::nullopt, "None Connection"},
        {cellular, kit::RadioAccessTechnology::LTE, "4G"},
        {cellular, kit::RadioAccessTechnology::Edge, "2G"},
        {cellular, kit::RadioAccessTechnology::GPRS, "2G"},
        {cellular, kit::RadioAccessTechnology::WCDMA, "3G"},
        {cellular, std::string("CTRadioAccessTechnologyNRNSA"), "3G"},
        {cellular | TransientConnection | ConnectionRequired, std::nullopt, "2G"},
        {cellular | TransientConnection, std::nullopt, "3G"},
    };
    for (auto& c : cases) {
        // Flags without a value appear as 999999 in the trace.
        SCOPED_TRACE(c.flags.value_or(999999));
        probe->flags = c.flags;
        probe->radio = c.radio;
        status().checkTheNetWorkingStatus();
        EXPECT_EQ(status().netWorkStr, c.text);
    }
}

TEST_F(CSCheckNetWorkingStatusTest, MobileDataOfUnknownGenerationNeverReadsAsWifi)
{
    // Starts from wifi so that a mobile connection with no radio name would be caught if it left
    // the earlier text standing.
    probe->flags = Reachable;
    status().checkTheNetWorkingStatus();
    EXPECT_EQ(status().netWorkStr, "wifi");
    probe->flags = Reachable | IsWWAN;
    status().checkTheNetWorkingStatus();
    EXPECT_EQ(status().netWorkStr, "3G");
}

TEST_F(CSCheckNetWorkingStatusTest, FollowsChangesOfTheCurrentWatcherOnly)
{
    probe->flags = Reachable;
    status().checkTheNetWorkingStatus();
    auto first = status().internetReachability;
    status().checkTheNetWorkingStatus();
    // A second check must install a new watcher; otherwise the notification posted below would
    // come from the current one and prove nothing.
    ASSERT_NE(status().internetReachability, first);

    // A change reported by the replaced watcher changes nothing.
    probe->flags = 0u;
    // The probe already reports 0, so reacting to this sender would turn the text into "None
    // Connection".
    kit::NotificationCenter::defaultCenter().post(kit::Reachability::changedNotification, first);
    EXPECT_EQ(status().netWorkStr, "wifi");

    // The current watcher notices the change on its own.
    kit::RunLoop::main().advance(2.5);
    EXPECT_EQ(status().netWorkStr, "None Connection");
    probe->flags = Reachable | IsWWAN;
    probe->radio = kit::RadioAccessTechnology::LTE;
    kit::RunLoop::main().advance(2.5);
    EXPECT_EQ(status().netWorkStr, "4G");
    // Two checks have run by now, so a count of 1 shows that replacing the watcher also removed
    // its observer.
    EXPECT_EQ(kit::NotificationCenter::defaultCenter().observerCount(kit::Reachability::changedNotification), 1u);
}

} // namespace
