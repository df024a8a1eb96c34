/*
 * Checks digests and URL encoding against known texts, the absent hardware address, and timers
 * driven by a manual clock. Time in the timer test moves only through RunLoop::advance(), so the
 * number of firings is exact.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Main/Support/BlockTimer.h"
#include "Main/Support/DeviceIdentifier.h"
#include "Main/Support/StringMD5.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

namespace {

TEST(StringMD5Test, DigestsAndEncodes)
{
    EXPECT_EQ(md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5(""), "D41D8CD98F00B204E9800998ECF8427E");
    // The explicit length keeps the zero byte in the string. md5() stops at that byte and digests
    // "abc"; MD5() takes all seven bytes, so its digest differs.
    EXPECT_EQ(md5(std::string("abc\0def", 7)), md5("abc"));
    EXPECT_NE(MD5(std::string("abc\0def", 7)), MD5("abc"));
    EXPECT_EQ(urlEncoding("a b&c~-_./?=+中"), "a%20b%26c~-_.%2F%3F%3D%2B%E4%B8%AD");
}

TEST(DeviceIdentifierTest, NoHardwareAddressOnLinux)
{
    EXPECT_EQ(DeviceIdentifier::macaddress(), std::nullopt);
    EXPECT_EQ(DeviceIdentifier::uniqueDeviceIdentifier("org.mirel"), std::nullopt);
    EXPECT_EQ(DeviceIdentifier::uniqueGlobalDeviceIdentifier(), std::nullopt);
}

TEST(BlockTimerTest, RunsItsClosureUntilInvalidated)
{
    kit::test::TemporaryHome home;
    kit::Clock::useManual();
    int repeated = 0, once = 0;
    auto repeating = BlockTimer::scheduledTimerWithTimeInterval(0.3, [&] { ++repeated; }, true);
    // Nobody keeps the one-shot timer: the loop does, until it fires.
    BlockTimer::scheduledTimerWithTimeInterval(0.5, [&] { ++once; }, false);
    // The repeating timer is due at 0.3, 0.6 and 0.9, and next at 1.2, hence three runs; the
    // one-shot fires at 0.5.
    kit::RunLoop::main().advance(1.0);
    EXPECT_EQ(repeated, 3);
    EXPECT_EQ(once, 1);
    EXPECT_TRUE(repeating->isValid());
    repeating->invalidate();
    EXPECT_FALSE(repeating->isValid());
    kit::RunLoop::main().advance(1.0);
    EXPECT_EQ(repeated, 3);
    EXPECT_EQ(once, 1);

    // A timer may stop itself from its own closure.
    int self = 0;
    // The closure reaches its timer through a weak pointer, since a shared one would make the
    // timer own itself. It must be set before the loop advances, because the closure locks it
    // without a check.
    std::weak_ptr<BlockTimer> weak;
    auto stopper = BlockTimer::scheduledTimerWithTimeInterval(0.1, [&] {
        if (++self == 2)
            weak.lock()->invalidate();
    }, true);
    weak = stopper;
    stopper.reset();
    kit::RunLoop::main().advance(1.0);
    EXPECT_EQ(self, 2);
    kit::Clock::useReal();
}

} // namespace
