#include "Main/About/AboutFixture.h"

#include "Kit/Core/Files.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Services/OnlineSettings.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Navigation/NavigationItem.h"
#include "Main/About/AboutUsViewController.h"
#include "Main/About/FeedBackViewController.h"
#include "Main/About/UserHelperController.h"
#include "Main/About/UserProtocolAndDeclarationController.h"
#include "Main/Support/Common.h"

using namespace mirel;
using namespace mirel::test;

namespace {

const std::string kZeroKey(64, '0');

} // namespace

class AboutPageTest : public AboutFixture {
protected:
    // The about page as the tab's root, with the online settings holding `group` (or none).
    void open(const std::optional<std::string>& group)
    {
        if (group) {
            ASSERT_TRUE(kit::writeFileAtomically(kit::OnlineSettings::filePath(), kit::Json {{"qq_group", *group}}.dump()));
            ASSERT_TRUE(kit::OnlineSettings::shared().update("key"));
        }
        about = std::make_shared<AboutUsViewController>();
        makeStack(about);
    }

    std::string numberShown()
    {
        settle();
        auto cell = about->ourInfoTableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0));
        auto label = std::dynamic_pointer_cast<kit::Label>(cell->contentView()->viewWithTag(1));
        return label ? label->text() : "<none>";
    }

    std::shared_ptr<AboutUsViewController> about;
};

// The page's table ends above the tab bar, so everything on it can be scrolled into view.
TEST_F(AboutPageTest, TheTableEndsAboveTheTabBar)
{
    open("123456789");
    const auto& table = about->ourInfoTableView();
    EXPECT_LE(table->frame().maxY(), screenHeight() - topBarsHeight - tabBarHeight);
}

// Each row and the button open what they should: the QQ group's card and the store page in other
// apps, the agreements and help pages and the feedback conversation on the stack.
TEST_F(AboutPageTest, EachRowOpensWhatItShould)
{
    open("123456789");
    EXPECT_TRUE(about->navigationItem()->leftBarButtonItems().empty()) << "a tab root has no back button";
    EXPECT_EQ(about->title(), "关于我们");
    EXPECT_EQ(about->versionLabel()->text(), "V1.0.0");
    EXPECT_EQ(numberShown(), "123456789");

    tapRow(*about->ourInfoTableView(), 0);
    tapRow(*about->ourInfoTableView(), 1);
    EXPECT_EQ(opener->openedURLs(),
        (std::vector<std::string> {"mqqapi://card/show_pslcard?src_type=internal&version=1&uin=123456789&key=" + kZeroKey
                + "&card_type=group&source=external",
            AppConfig::shared().storePageUrl}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    tapRow(*about->ourInfoTableView(), 2);
    EXPECT_TRUE(top<UserProtocolAndDeclarationController>());
    back();
    tapRow(*about->ourInfoTableView(), 3);
    EXPECT_TRUE(top<UserHelperController>());
    back();
    ASSERT_TRUE(kit::driver::tap(*about->feedbackButton()));
    advance(1);
    EXPECT_TRUE(top<FeedBackViewController>());
    EXPECT_FALSE(about->ourInfoTableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(2, 0))->isSelected()) << "no highlight stays";
}

// The group number is outside input: only 5 to 12 digits are shown and joined; anything else
// counts as no group, and the row then opens nothing.
TEST_F(AboutPageTest, OnlyAGroupNumberOfDigitsIsShownOrJoined)
{
    struct Case {
        const char* group;
        bool taken;
    } cases[] = {{"12345", true}, {"123456789012", true}, {"1234", false}, {"1234567890123", false}, {"12a45", false},
        {"12345&key=evil", false}, {"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(AboutUsViewController::joinGroupAddress(c.group, kZeroKey).has_value(), c.taken) << c.group;
        EXPECT_EQ(AboutUsViewController::isGroupNumber(c.group), c.taken) << c.group;
    }
    // The key is percent-encoded into the query whatever a setting holds.
    EXPECT_TRUE(AboutUsViewController::joinGroupAddress("12345", "a&b")->ends_with("&key=a%26b&card_type=group&source=external"));

    open("12345&uin=1");
    EXPECT_FALSE(about->qqGroup());
    EXPECT_EQ(numberShown(), "");
    tapRow(*about->ourInfoTableView(), 0);
    EXPECT_TRUE(opener->openedURLs().empty());
}

TEST_F(AboutPageTest, WithoutTheSettingOrQQTheGroupRowOpensNothing)
{
    open(std::nullopt);
    EXPECT_EQ(numberShown(), "");
    tapRow(*about->ourInfoTableView(), 0);
    EXPECT_TRUE(opener->openedURLs().empty());

    // QQ not installed: the address cannot be opened and nothing is.
    kit::UrlOpener::setShared(std::make_shared<kit::RecordingUrlOpener>());
    EXPECT_FALSE(about->joinGroup("123456", kZeroKey));
    EXPECT_TRUE(kit::UrlOpener::shared().openedURLs().empty());
}

TEST_F(AboutPageTest, TheStorePageFollowsTheSystemVersion)
{
    EXPECT_EQ(AboutUsViewController::storePageAddress(7.0), AppConfig::shared().storePageUrl);
    EXPECT_EQ(AboutUsViewController::storePageAddress(6.1), AppConfig::shared().storePageLegacyUrl);
    EXPECT_TRUE(AppConfig::shared().storePageLegacyUrl.starts_with("itms-apps://"));
    ASSERT_TRUE(AppConfig::shared().apply({{"store_page_url", "https://store.example.com/other"}}));
    EXPECT_EQ(AboutUsViewController::storePageAddress(9.0), "https://store.example.com/other");
}

// Every picture the about pages name is drawn from the app's resources.
TEST_F(AboutPageTest, ThePicturesThePagesNameAreThere)
{
    for (const char* name : {"icon_about.png", "icon.png", "arrow_cell.png", "qq-about.png", "feedback.png", "license-agreement.png",
             "help.png", "protocol_next.png", "next.png", "return.png", "duihuak.png", "duihuak_bai.png", "weixin-btn.png", "qq-btn.png",
             "weixinhelp1.png", "weixinhelp2.png", "weixinhelp3.png", "weixinhelp4.png", "qqhelp1.png", "qqhelp2.png", "qqhelp3.png",
             "qqhelp4.png"})
        EXPECT_TRUE(kit::Image::named(name)) << name;
}
