/*
 * Checks version flags, screen measures, colours, settings and text measuring against fixed
 * numbers. Screen values are kept from their first read, so a test that changes the profile or the
 * platform version must call resetScreenConstantsForTesting() before it reads again. Both inputs
 * are process-wide state, which is why the fixture resets before each test and puts everything
 * back after it.
 */
#include "Kit/Core/UserDefaults.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

class CommonTest : public ::testing::Test {
protected:
    void SetUp() override { resetScreenConstantsForTesting(); }
    // Later tests in the same process see the same AppConfig and Screen, so both get their old
    // values back, and the reset drops measures taken from this test's settings.
    void TearDown() override
    {
        AppConfig::shared().platformVersion = savedVersion;
        kit::Screen::main().setProfile(kit::Screen::defaultProfile());
        resetScreenConstantsForTesting();
    }
    kit::test::TemporaryHome home;
    // Read while the fixture is constructed, before a test body can overwrite the version, so
    // TearDown has the original to restore.
    std::string savedVersion = AppConfig::shared().platformVersion;
};

TEST_F(CommonTest, VersionFlagsReadTheNumberAtTheStart)
{
    struct Case {
        std::string version;
        double number;
        bool ios7, ios8, ios9;
    };
    // The number ends before a second dot: "8.1.2" gives 8.1. "10.0.1" guards against comparing
    // versions as text, where "10" would sort before "7". A text with no leading number gives 0,
    // which turns all three flags off.
    const Case cases[] = {
        {"8.1.2", 8.1, true, true, false},
        {"9.0", 9.0, true, true, true},
        {"10.0.1", 10.0, true, true, true},
        {"6.1", 6.1, false, false, false},
        {"beta", 0, false, false, false},
    };
    for (auto& c : cases) {
        EXPECT_DOUBLE_EQ(systemVersionNumber(c.version), c.number) << c.version;
        AppConfig::shared().platformVersion = c.version;
        // Has to follow the assignment, so that no value kept from the previous case can answer
        // for this version.
        resetScreenConstantsForTesting();
        EXPECT_EQ(isIOS7OrLater(), c.ios7) << c.version;
        EXPECT_EQ(isIOS8OrLater(), c.ios8) << c.version;
        EXPECT_EQ(isIOS9OrLater(), c.ios9) << c.version;
    }
}

TEST_F(CommonTest, ScreenValuesComeFromTheProfileAtFirstRead)
{
    EXPECT_EQ(screenWidth(), 375);
    EXPECT_EQ(widthScale(), 1);
    EXPECT_EQ(heightScale(), 1);
    EXPECT_FALSE(isIPhone4Screen());
    kit::Screen::main().setProfile(*kit::Screen::profileNamed("320x568"));
    EXPECT_EQ(screenWidth(), 375); // kept from the first read
    resetScreenConstantsForTesting();
    EXPECT_EQ(screenHeight(), 568);
    EXPECT_TRUE(isIPhone5Screen());
    AppConfig::shared().platformVersion = "9.3";
    resetScreenConstantsForTesting();
    // 568 - 49 = 519. With version 6.0 below, another 20 points go, which leaves 499.
    EXPECT_EQ(contentHeight(), 519);
    AppConfig::shared().platformVersion = "6.0";
    resetScreenConstantsForTesting();
    EXPECT_EQ(contentHeight(), 499);
    kit::Screen::main().setProfile(*kit::Screen::profileNamed("320x480"));
    resetScreenConstantsForTesting();
    EXPECT_TRUE(isIPhone4Screen());
    // The limit is inclusive: a height of exactly 480 counts.
    EXPECT_TRUE(isScreenHeight480OrMore());
    EXPECT_EQ(topBarsHeight + tabBarHeight, 121);
}

TEST_F(CommonTest, ColoursEnumerationAndSettings)
{
    // The bytes are red, green, blue from the top: 0x41 = 65, 0xBE = 190, 0x73 = 115.
    kit::Color green = hexColor(0x41BE73);
    EXPECT_EQ(green.red255(), 65);
    EXPECT_EQ(green.green255(), 190);
    EXPECT_EQ(green.blue255(), 115);
    EXPECT_EQ(themeGreenColor(), green);
    EXPECT_EQ(lightGrayBackgroundColor().red255(), 235);
    // Colour parts are scaled from 0..255 to 0..1, while alpha is already a fraction and passes
    // through unchanged.
    EXPECT_EQ(rgbaColor(255, 0, 0, 0.5), (kit::Color {1, 0, 0, 0.5}));
    EXPECT_EQ(isFromWhereFromRawValue(0), IsFromWhere::FROM_DUELINGVC);
    EXPECT_EQ(isFromWhereFromRawValue(1), IsFromWhere::FROM_THEMEVC);
    EXPECT_EQ(isFromWhereFromRawValue(2), std::nullopt);
    // Compares addresses: the helper must hand out the shared object itself, not a copy.
    EXPECT_EQ(&userDefaults(), &kit::UserDefaults::standard());
    EXPECT_TRUE(picBaseURL().ends_with("/"));
    EXPECT_TRUE(storageBaseURL().ends_with("/"));
}

TEST_F(CommonTest, RoundedMeasuresAreNeverBelowTheUnroundedOnes)
{
    kit::Font font = systemFont(15);
    kit::TextAttributes attrs;
    attrs.font = font;
    for (std::string text : {"热门", "最多只能选择8张图片", "Hello 你好 world, a longer text that wraps at some point"}) {
        for (double width : {50.0, 100.0, 265.0}) {
            double exact = calculationTextHeight(text, font, width);
            double rounded = heightWithConstrainedWidth(text, width, attrs);
            EXPECT_GE(rounded, exact);
            // Together with the check above this pins rounding up to the next whole point: the
            // difference lies in [0, 1).
            EXPECT_LT(rounded - exact, 1);
            EXPECT_EQ(rounded, heightWithConstrainedWidth(kit::AttributedString(text, attrs), width));
        }
        EXPECT_EQ(widthWithConstrainedHeight(text, 20, attrs), std::ceil(calculationTextSize(text, font).width));
    }
    // Without attributes: the 12-point system font.
    EXPECT_NEAR(heightWithConstrainedWidth("字", 100, std::nullopt), std::ceil(kit::Font::system(12).lineHeight()), 1e-9);
}
