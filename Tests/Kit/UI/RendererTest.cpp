#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/DisplayCopies.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;
using driver::colorsNear;
using driver::pixelAt;

namespace {

class Drawn : public View {
public:
    using View::View;
    int draws = 0;
    void draw(Canvas& c, const Rect& r) override
    {
        ++draws;
        c.fillRect({0, 0, 10, 10}, Color::blue());
    }
};
} // namespace

class RendererTest : public ::testing::Test {
protected:
    test::TemporaryHome home;
};

TEST_F(RendererTest, PaintsBackgroundsClipsCornersBordersAndAlpha)
{
    auto window = std::make_shared<Window>();
    window->setBackgroundColor(Color::white());
    auto box = std::make_shared<View>(Rect {20, 20, 100, 100});
    box->setBackgroundColor(Color::red());
    box->setCornerRadius(20);
    box->setClipsToBounds(true);
    box->setBorderWidth(4);
    box->setBorderColor(Color::black());
    auto spill = std::make_shared<View>(Rect {50, 50, 100, 100}); // clipped by the box
    spill->setBackgroundColor(Color::green());
    box->addSubview(spill);
    auto faded = std::make_shared<View>(Rect {200, 20, 50, 50});
    faded->setBackgroundColor(Color::black());
    faded->setAlpha(0.5);
    auto hidden = std::make_shared<Drawn>(Rect {200, 100, 50, 50});
    hidden->setBackgroundColor(Color::blue());
    hidden->setHidden(true);
    auto offscreen = std::make_shared<Drawn>(Rect {0, 900, 50, 50});
    auto custom = std::make_shared<Drawn>(Rect {300, 300, 50, 50});
    window->addSubview(box);
    window->addSubview(faded);
    window->addSubview(hidden);
    window->addSubview(offscreen);
    window->addSubview(custom);
    window->makeKeyAndVisible();

    auto image = driver::render(*window);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 750);
    EXPECT_EQ(image->pixelHeight(), 1334);
    EXPECT_TRUE(colorsNear(pixelAt(*image, {60, 60}), Color::red()));
    EXPECT_TRUE(colorsNear(pixelAt(*image, {100, 100}), Color::green()));
    EXPECT_TRUE(colorsNear(pixelAt(*image, {130, 130}), Color::white()));  // outside the clip
    EXPECT_TRUE(colorsNear(pixelAt(*image, {21.5, 21.5}), Color::white())); // the rounded corner
    EXPECT_TRUE(colorsNear(pixelAt(*image, {70, 21}), Color::black()));     // the border, above the content
    EXPECT_TRUE(colorsNear(pixelAt(*image, {118, 70}), Color::black()));    // ... also over the clipped subview
    EXPECT_TRUE(colorsNear(pixelAt(*image, {225, 45}), Color::gray(0.5), 0.01));
    EXPECT_TRUE(colorsNear(pixelAt(*image, {225, 125}), Color::white()));
    EXPECT_TRUE(colorsNear(pixelAt(*image, {305, 305}), Color::blue()));
    EXPECT_EQ(hidden->draws, 0);
    EXPECT_EQ(offscreen->draws, 0); // only what is visible is drawn
    EXPECT_EQ(custom->draws, 1);
    if (const char* dir = std::getenv("MIREL_SNAPSHOT_DIR"))
        driver::writePng(*image, std::string(dir) + "/renderer.png");
}

TEST_F(RendererTest, TheScreenStacksWindowsAndShowsAnimationsInBetween)
{
    Clock::useManual();
    auto back = std::make_shared<Window>();
    back->setBackgroundColor(Color::white());
    back->makeKeyAndVisible();
    auto front = std::make_shared<Window>(Rect {0, 0, 375, 100});
    front->setWindowLevel(1);
    front->setBackgroundColor(Color::blue());
    front->setHidden(false);
    auto mover = std::make_shared<View>(Rect {0, 200, 100, 100});
    mover->setBackgroundColor(Color::red());
    back->addSubview(mover);

    Renderer renderer;
    std::uint64_t before = Renderer::displayGeneration();
    View::AnimationOptions linear;
    linear.curve = AnimationCurve::Linear;
    View::animate(1, linear, [&] { mover->setLeft(200); });
    EXPECT_GT(Renderer::displayGeneration(), before);
    RunLoop::main().advance(0.5);
    auto image = renderer.screenImage();
    EXPECT_TRUE(colorsNear(pixelAt(*image, {50, 50}), Color::blue()));
    EXPECT_TRUE(colorsNear(pixelAt(*image, {150, 250}), Color::red())); // half way: 100 to 200
    EXPECT_TRUE(colorsNear(pixelAt(*image, {50, 250}), Color::white()));
    EXPECT_TRUE(colorsNear(pixelAt(*image, {250, 250}), Color::white()));

    Keyboard::shared().show();
    image = renderer.screenImage();
    EXPECT_FALSE(colorsNear(pixelAt(*image, {2, 660}), Color::white())); // the keyboard's panel
    Clock::useReal();
}

// The drawn keyboard is a keyboard, not a grey grid: every key says what it is.
TEST_F(RendererTest, TheKeyboardDrawsItsKeysWithTheirCaptions)
{
    auto window = std::make_shared<Window>(Screen::main().bounds());
    window->setBackgroundColor(Color::white());
    window->makeKeyAndVisible();
    Keyboard::shared().show();
    const Rect frame = Keyboard::shared().shownFrame();
    const auto keys = Keyboard::drawnKeys(frame);

    std::string captions;
    for (const auto& key : keys) {
        captions += key.caption + " ";
        EXPECT_TRUE(frame.contains(key.frame.origin)) << key.caption;
        for (const auto& other : keys)
            if (&other != &key)
                EXPECT_FALSE(key.frame.intersects(other.frame)) << key.caption << " and " << other.caption;
    }
    EXPECT_EQ(captions, "Q W E R T Y U I O P A S D F G H J K L Z X C V B N M space return ");

    Renderer renderer;
    auto image = renderer.screenImage();
    for (const auto& key : {keys.front(), keys[keys.size() - 2], keys.back()}) {
        int ink = 0;
        for (double y = key.frame.minY(); y < key.frame.maxY(); y += 1)
            for (double x = key.frame.minX(); x < key.frame.maxX(); x += 1)
                ink += colorsNear(pixelAt(*image, {x, y}), Color::rgb255(30, 30, 30), 0.15);
        EXPECT_GT(ink, 3) << "the caption of " << key.caption << " is drawn";
    }
    if (const char* dir = std::getenv("MIREL_SNAPSHOT_DIR"))
        driver::writePng(*image, std::string(dir) + "/keyboard.png");
    Keyboard::shared().resetForTesting();
}

TEST_F(RendererTest, SnapshotsAViewAtItsOwnSizeAndScale)
{
    auto v = std::make_shared<View>(Rect {40, 40, 30, 20});
    v->setBackgroundColor(Color::green());
    v->setBounds({0, 0, 30, 20});
    auto image = Renderer::snapshot(*v, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size {30, 20}));
    EXPECT_EQ(image->pixelWidth(), 60);
    EXPECT_TRUE(colorsNear(pixelAt(*image, {29, 19}), Color::green()));
}

TEST_F(RendererTest, AnImageViewShowingABigPictureSmallIsPaintedFromItsDisplayCopyOnceItLands)
{
    RunLoop::main().bindToCurrentThread();
    // 1000 x 1000 pixels, red on the left, blue on the right, in 120 points (240 pixels).
    Bitmap pixels = Bitmap::make(1000, 1000);
    for (int y = 0; y < 1000; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels.row(y));
        for (int x = 0; x < 1000; ++x)
            row[x] = x < 500 ? 0xFFFF0000u : 0xFF0000FFu;
    }
    auto picture = Image::make(std::move(pixels));
    std::weak_ptr<Image> held = picture;
    auto window = std::make_shared<Window>();
    window->setBackgroundColor(Color::white());
    auto imageView = std::make_shared<ImageView>(picture);
    imageView->setFrame({20, 20, 120, 120});
    window->addSubview(imageView);
    window->makeKeyAndVisible();
    picture.reset();

    auto colorAt = [](const Bitmap& b, double x, double y) {
        auto image = Image::make(Bitmap(b), 2);
        return pixelAt(*image, {x, y});
    };
    Renderer renderer;
    const auto before = DisplayCopyStore::counts();
    const Bitmap& first = renderer.renderScreen();
    EXPECT_TRUE(colorsNear(colorAt(first, 50, 80), Color::red()));
    EXPECT_TRUE(colorsNear(colorAt(first, 110, 80), Color::blue()));
    const auto generation = Renderer::displayGeneration();
    waitForGlobalQueueIdle();
    RunLoop::main().runPending();
    EXPECT_GT(Renderer::displayGeneration(), generation); // the landed copy asks for a paint
    EXPECT_EQ(held.lock()->displayCopies().copyCount(), 1u);

    const Bitmap& second = renderer.renderScreen();
    EXPECT_EQ(DisplayCopyStore::counts().drawnFromCopies, before.drawnFromCopies + 1);
    EXPECT_EQ(DisplayCopyStore::counts().madeOnMainThread, before.madeOnMainThread);
    EXPECT_TRUE(colorsNear(colorAt(second, 50, 80), Color::red()));
    EXPECT_TRUE(colorsNear(colorAt(second, 110, 80), Color::blue()));
    EXPECT_TRUE(colorsNear(colorAt(second, 150, 80), Color::white()));

    // The copy goes with the picture.
    imageView->setImage(nullptr);
    EXPECT_TRUE(held.expired());
}
