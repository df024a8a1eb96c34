#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Support/Common.h"
#include "Main/Waterfall/SendPanelView.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

// Where the panel and its parts stand by screen class: on the 640-pixel-wide phones the buttons
// end 20 points from the right edge and the preview starts 20 points from the left; the panel
// hides just below the page area and shows 166 points higher.
TEST(SendPanelViewTest, LayoutByScreenClassAndSlidePositions)
{
    kit::test::TemporaryHome home;
    struct Case {
        const char* profile;
        double buttonLeft, previewLeft;
    };
    for (const Case& c : {Case {"375x667", 375 - 163, 28}, Case {"320x568", 320 - 20 - 135, 20}, Case {"320x480", 320 - 20 - 135, 20}}) {
        SCOPED_TRACE(c.profile);
        kit::Screen::main().setProfile(*kit::Screen::profileNamed(c.profile));
        resetScreenConstantsForTesting();
        const double W = screenWidth(), page = screenHeight() - 64 - 57;
        SendPanelView panel(W, page);
        EXPECT_EQ(panel.frame(), (kit::Rect {0, page, W, 166}));
        EXPECT_TRUE(panel.isHidden());
        EXPECT_EQ(panel.sendButton()->frame(), (kit::Rect {c.buttonLeft, 39, 135, 39}));
        EXPECT_EQ(panel.favoriteButton()->frame(), (kit::Rect {c.buttonLeft, 96, 135, 39}));
        EXPECT_EQ(panel.favoriteButton()->tag(), SendPanelView::favoriteButtonTag);
        EXPECT_EQ(panel.hideButton()->frame(), (kit::Rect {W - 48, 0, 48, 48}));
        EXPECT_EQ(panel.previewBackView()->frame(), (kit::Rect {c.previewLeft, 20, 126, 126}));
        panel.slide(true);
        EXPECT_TRUE(panel.isShown());
        EXPECT_EQ(panel.top(), page - 166);
        panel.slide(false);
        EXPECT_TRUE(panel.isHidden());
    }
    kit::Screen::main().setProfile(kit::Screen::defaultProfile());
    resetScreenConstantsForTesting();
}

// A picture is fitted into the 126-point preview at its own proportions, centred.
TEST(SendPanelViewTest, PreviewFitsThePicture)
{
    struct Case {
        kit::Size size;
        kit::Rect frame;
    };
    for (const Case& c : {Case {{200, 100}, {0, 31.5, 126, 63}}, Case {{100, 200}, {31.5, 0, 63, 126}}, Case {{40, 40}, {0, 0, 126, 126}},
             Case {{0, 0}, {0, 0, 126, 126}}})
        EXPECT_EQ(SendPanelView::previewFrame(c.size), c.frame) << c.size.width << "x" << c.size.height;
}
