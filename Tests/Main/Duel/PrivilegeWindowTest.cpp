/*
 * Lays out the follow question's window at three phone sizes and measures its label and button.
 * The screen profile is shared state, so each pass sets it before building a window, and the
 * defaults return at the end.
 */
#include "Main/Duel/DuelPrivilegeWindow.h"

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Support/Common.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

namespace {

// Searches depth first and returns the first label whose text matches exactly, or null; `root`
// itself is not compared.
std::shared_ptr<kit::Label> labelWithText(kit::View& root, const std::string& text)
{
    for (auto& sub : root.subviews()) {
        if (auto label = std::dynamic_pointer_cast<kit::Label>(sub); label && label->text() == text)
            return label;
        if (auto found = labelWithText(*sub, text))
            return found;
    }
    return nullptr;
}

} // namespace

// The follow question shows its whole sentence at every screen size, the buttons under it.
TEST(PrivilegeWindowTest, TheMessageShowsWholeAtEverySize)
{
    kit::test::TemporaryHome home;
    for (const char* profile : {"320x480", "375x667", "414x736"}) {
        SCOPED_TRACE(profile);
        kit::Screen::main().setProfile(*kit::Screen::profileNamed(profile));
        // Follows the profile change and precedes the window, so that the layout is built from
        // this size's constants.
        resetScreenConstantsForTesting();
        auto window = std::make_shared<DuelPrivilegeWindow>();
        auto message = labelWithText(*window->card(), "你还没有关注该问题，关注后才可以回复");
        ASSERT_TRUE(message);
        // Two lines on the narrower phones; the widest holds the sentence on one.
        EXPECT_EQ(message->linesNeeded(), screenWidth() < 400 ? 2 : 1);
        EXPECT_EQ(message->linesShown(), message->linesNeeded()) << "cut to " << message->linesShown() << " line(s)";
        // The button may touch the message's bottom edge but not overlap it.
        EXPECT_GE(window->followButton()->top(), message->frame().maxY());
        EXPECT_GE(window->card()->top(), 0);
    }
    kit::Screen::main().setProfile(kit::Screen::defaultProfile());
    resetScreenConstantsForTesting();
}
