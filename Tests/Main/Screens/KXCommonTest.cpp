/*
 * Exercises URL parameters, the "not found" label, the global message, the alert and the animation
 * factories on a real window. The fixture switches to a manual clock and registers its window as
 * the main one, where the global messages then appear. Tests that depend on time advance the run
 * loop by a chosen amount and look at the window's subviews or at a view's presentation, the
 * values on screen while an animation plays.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/AlertView.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Views/LayerAnimation.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Support/KXCommon.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace mirel;

class KXCommonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::Clock::useManual();
        window = std::make_shared<kit::Window>();
        window->makeKeyAndVisible();
        kit::Window::setMainWindow(window);
    }
    // The clock is shared by the whole process, so it goes back to real time even when a test has
    // failed.
    void TearDown() override { kit::Clock::useReal(); }
    // Collects the huds among the window's direct subviews, in subview order. The result holds
    // shared pointers, so a hud in it stays alive after it has left the window; call this again to
    // see the current state.
    std::vector<std::shared_ptr<kit::ProgressHud>> huds()
    {
        std::vector<std::shared_ptr<kit::ProgressHud>> out;
        for (auto& v : window->subviews())
            if (auto h = std::dynamic_pointer_cast<kit::ProgressHud>(v))
                out.push_back(h);
        return out;
    }
    kit::test::TemporaryHome home;
    kit::WindowPtr window;
};

TEST_F(KXCommonTest, ReadsOneParameterOfAUrl)
{
    struct Case {
        std::string url, name;
        std::optional<std::string> expect;
    };
    // A name may be given with or without its "=". The value ends at "&" and is percent-decoded;
    // an empty value gives "", while a missing name or a value that cannot be decoded gives
    // nullopt. In "xb=2&b=3" the first "b" belongs to "xb", so the search fails there.
    const Case cases[] = {
        {"a=1&b=2", "b", "2"},
        {"a=1&b=2", "b=", "2"},
        {"a=1&b=2", "a", "1"},
        {"xb=2&b=3", "b", std::nullopt}, // only the first occurrence is tried
        {"http://h/p?id=7#k=%E4%BD%A0%E5%A5%BD", "k", "你好"},
        {"http://h/p?id=7&name=long%20value", "name", "long value"},
        {"?q=", "q", ""},
        {"a=1", "c", std::nullopt},
        {"a=%E4%BD", "a", std::nullopt}, // a broken UTF-8 sequence
        {"a=%zz", "a", std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(KXCommon::getParamValueFromUrl(c.url, c.name), c.expect) << c.url << " " << c.name;
}

TEST_F(KXCommonTest, TheNotFoundLabelShowsOnceWithItsFirstText)
{
    auto list = std::make_shared<kit::View>(kit::Rect {0, 64, 375, 603});
    window->addSubview(list);
    KXCommon::showNotFoundMessage("没有找到相关内容", *list, 20);
    // Neither the new text nor the new offset takes effect: the checks below still find one
    // container, at y 20, with the first text.
    KXCommon::showNotFoundMessage("另一段文字", *list, 40);
    ASSERT_EQ(list->subviews().size(), 1u);
    auto container = list->viewWithTag(KXCommon::notFoundTag);
    EXPECT_EQ(container->frame(), (kit::Rect {0, 20, 320, 50}));
    auto label = std::dynamic_pointer_cast<kit::Label>(container->subviews().front());
    EXPECT_EQ(label->text(), "没有找到相关内容");
    EXPECT_EQ(label->textAlignment(), kit::TextAlignment::Center);
    KXCommon::removeNotFoundMessageInView(*list);
    EXPECT_TRUE(list->subviews().empty());
}

TEST_F(KXCommonTest, OneGlobalMessageAtATime)
{
    // In these calls the second argument picks the look, 1 for the busy indicator and 0 for the
    // custom view; the third is the duration in seconds.
    KXCommon::showGlobalHUDWithText("保存中", 1, 0);
    KXCommon::showGlobalHUDWithText("保存成功", 0, 2);
    auto shown = huds();
    ASSERT_EQ(shown.size(), 1u); // the second replaced the first at once
    EXPECT_EQ(shown[0]->labelText(), "保存成功");
    EXPECT_EQ(shown[0]->tag(), KXCommon::globalHUDTag);
    EXPECT_EQ(shown[0]->mode(), kit::ProgressHud::Mode::CustomView);
    // Just short of the 2 seconds asked for. The next step reaches 2.4, which leaves 0.4 seconds
    // for the hud to go away.
    kit::RunLoop::main().advance(1.9);
    EXPECT_EQ(huds().size(), 1u);
    kit::RunLoop::main().advance(0.5);
    EXPECT_TRUE(huds().empty());

    // A busy message of duration 0 stays until it is hidden.
    KXCommon::showGlobalHUDWithText("加载中", 1, 0, nullptr);
    kit::RunLoop::main().advance(60);
    ASSERT_EQ(huds().size(), 1u);
    EXPECT_EQ(huds()[0]->mode(), kit::ProgressHud::Mode::Indeterminate);
    KXCommon::hideGlobalHUD();
    // The loop has to run after hiding, so that the hud has time to leave the window.
    kit::RunLoop::main().advance(0.31);
    EXPECT_TRUE(huds().empty());

    // Without a window nothing happens, and nothing breaks.
    kit::Window::resetForTesting();
    window->setHidden(true);
    KXCommon::showGlobalHUDWithText("x", 2);
    KXCommon::hideGlobalHUD();
}

TEST_F(KXCommonTest, TheAlertMessageIsTheSystemAlertWithOneButton)
{
    auto alert = KXCommon::showAlertMessage("亲, 网络不给力啊");
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string> {"确定"}));
    EXPECT_EQ(alert->tag(), KXCommon::alertTag);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(kit::AlertView::visibleAlerts().size(), 1u);
    std::shared_ptr<kit::Button> ok;
    // Finds the button by type, as the alert has just the one; with several, the last would win.
    for (auto& v : alert->subviews())
        if (auto b = std::dynamic_pointer_cast<kit::Button>(v))
            ok = b;
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->currentTitle(), "确定");
    // Tapping through the driver checks that the button can be reached on screen and that its
    // action dismisses the alert.
    EXPECT_TRUE(kit::driver::tap(*ok));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
}

TEST_F(KXCommonTest, AnimationFactoriesPlayOnTheView)
{
    auto v = std::make_shared<kit::View>(kit::Rect {0, 0, 10, 10});
    v->addAnimation(KXCommon::opacityTimes_Animation(1, 0.5), "blink");
    kit::RunLoop::main().advance(0.5);
    // At 0.5 seconds the fade is at its lowest, 0.4. The way back takes another 0.5, so at 1.25
    // seconds the alpha has returned to 1.
    EXPECT_NEAR(v->presentation().alpha, 0.4, 1e-9);
    kit::RunLoop::main().advance(0.75);
    EXPECT_NEAR(v->presentation().alpha, 1.0, 1e-9); // autoreversed and kept
    // An ended animation is kept on the view, so it is removed before the next one is measured.
    v->removeAllAnimations();

    // Direction -1 turns the other way; repeats add up.
    v->addAnimation(KXCommon::rotation(1, std::numbers::pi / 2, -1, 2), "turn");
    // Compares the cosine and sine in the matrix rather than an angle, because -pi and pi give the
    // same matrix. The direction is therefore settled by the check at 1.5 seconds, not by the
    // final one.
    auto turnedBy = [&](double angle) {
        kit::AffineTransform t = v->presentation().transform;
        return std::abs(t.a - std::cos(angle)) < 1e-6 && std::abs(t.b - std::sin(angle)) < 1e-6;
    };
    kit::RunLoop::main().advance(1.5);
    // One quarter turn takes 1 second and the second starts where the first ended: 1.5 * -pi/2 =
    // -3pi/4.
    EXPECT_TRUE(turnedBy(-3 * std::numbers::pi / 4));
    kit::RunLoop::main().advance(5);
    EXPECT_TRUE(turnedBy(-std::numbers::pi)); // two quarter turns, kept at the end
    v->removeAllAnimations();

    auto forever = KXCommon::opacityForever_Animation(0.5);
    EXPECT_TRUE(std::isinf(forever->activeDuration()));
    v->addAnimation(KXCommon::movepoint({30, 0}), "move");
    kit::RunLoop::main().advance(1);
    EXPECT_NEAR(kit::TransformComponents::of(v->presentation().transform).tx, 30, 1e-9);
    // The move shows only in the presentation; the view's own transform stays as it was.
    EXPECT_TRUE(v->transform().isIdentity());
}
