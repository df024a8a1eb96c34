#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/DisplayCopies.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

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
// Records the size of the surface it is drawn into; `knowsArea` says whether it tells the
// renderer where it paints (its bounds) or leaves that unknown.
class LayerProbe : public View {
public:
    LayerProbe(const Rect& frame, bool knowsArea)
        : View(frame)
        , m_knowsArea(knowsArea)
    {
    }
    Size target;
    bool paints = true;
    void draw(Canvas& c, const Rect& r) override
    {
        target = c.targetPixelSize();
        if (paints)
            c.fillRect({2.3, 2.7, 5.5, 5.5}, Color::blue());
    }
    std::optional<Rect> paintedArea(const Rect& bounds) const override
    {
        return m_knowsArea ? std::optional<Rect>(bounds) : std::nullopt;
    }

private:
    bool m_knowsArea;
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
            if (&other != &key) {
                EXPECT_FALSE(key.frame.intersects(other.frame)) << key.caption << " and " << other.caption;
            }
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

// A view drawn at partial opacity is composed in a layer of its own; that layer is as large as
// what the view and its subviews paint, not the screen (a fresh screen-sized surface for a faded
// button cost a frame), and where a subview does not say where it paints, the screen.
TEST_F(RendererTest, AFadedViewsLayerIsTheSizeOfWhatItPaints)
{
    auto window = std::make_shared<Window>();
    window->setBackgroundColor(Color::white());
    auto faded = std::make_shared<View>(Rect {100.25, 200.5, 135, 39});
    faded->setAlpha(0.4);
    auto known = std::make_shared<LayerProbe>(Rect {10, 10, 20, 20}, true);
    faded->addSubview(known);
    auto unknownFaded = std::make_shared<View>(Rect {100, 400, 50, 50});
    unknownFaded->setAlpha(0.4);
    auto unknown = std::make_shared<LayerProbe>(Rect {0, 0, 20, 20}, false);
    unknownFaded->addSubview(unknown);
    window->addSubview(faded);
    window->addSubview(unknownFaded);
    window->makeKeyAndVisible();

    // Drawn once on its own (a fresh surface a layer) and once as the screen (layers drawn into
    // pixels the renderer keeps from frame to frame).
    Renderer renderer;
    for (bool screen : {false, true}) {
        SCOPED_TRACE(screen ? "the screen" : "the window alone");
        auto image = screen ? renderer.screenImage() : driver::render(*window);
        ASSERT_TRUE(image);
        // At two pixels a point: 270 x 78 and a pixel or two to spare around the edges.
        EXPECT_GE(known->target.width, 270);
        EXPECT_LE(known->target.width, 275);
        EXPECT_GE(known->target.height, 78);
        EXPECT_LE(known->target.height, 83);
        EXPECT_EQ(unknown->target.width, 750);
        EXPECT_EQ(unknown->target.height, 1334);
    }
    // The screen-sized layer's pixels are kept for the next frame, and used again.
    const auto held = renderer.layerBytesHeld();
    EXPECT_GE(held, std::size_t {750 * 1334 * 4});
    renderer.screenImage();
    EXPECT_EQ(renderer.layerBytesHeld(), held);
}

// Bounding a layer changes no pixel: a faded picture that fills past its bounds, a subview that
// lies outside its parent, a shadow, fractional places, a turned view (whose layer stays the
// screen's: sampling under a turn depends on where the layer lies), each drawn once with its
// layer bounded and once with a subview that does not say where it paints (the whole
// screen's layer), give the same screen.
TEST_F(RendererTest, BoundedLayersPaintWhatScreenSizedLayersPaint)
{
    Bitmap art = Bitmap::make(60, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x)
            reinterpret_cast<std::uint32_t*>(art.pixels.data() + y * art.stride)[x] = 0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 | static_cast<std::uint32_t>(y * 12);
    }
    auto picture = Image::make(std::move(art), 1);
    std::shared_ptr<Window> window;
    auto paint = [&](bool bounded) {
        Window::resetForTesting();
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::white());
        auto filled = std::make_shared<ImageView>(Rect {30.3, 40.6, 50, 50});
        filled->setContentMode(ContentMode::ScaleAspectFill); // reaches 25 points past each side
        filled->setImage(picture);
        filled->setAlpha(0.5);
        auto parent = std::make_shared<View>(Rect {150.5, 60.25, 80, 40});
        parent->setBackgroundColor(Color::red());
        parent->setAlpha(0.6);
        parent->setShadow(Color::black(), 0.8, {3, 4}, 6);
        parent->setCornerRadius(7);
        auto outside = std::make_shared<View>(Rect {70.7, 30.1, 40, 25});
        outside->setBackgroundColor(Color::green());
        outside->setBorderWidth(1.5);
        outside->setBorderColor(Color::black());
        parent->addSubview(outside);
        auto turned = std::make_shared<View>(Rect {80.4, 200.2, 90, 30});
        turned->setBackgroundColor(Color::blue());
        turned->setTransform(AffineTransform::rotation(0.3));
        turned->setAlpha(0.7);
        auto inner = std::make_shared<ImageView>(Rect {-10.5, 5.5, 40, 40});
        inner->setImage(picture);
        inner->setContentMode(ContentMode::Center);
        turned->addSubview(inner);
        for (auto& view : {std::static_pointer_cast<View>(filled), parent, turned}) {
            if (!bounded) {
                auto silent = std::make_shared<LayerProbe>(Rect {0, 0, 1, 1}, false);
                silent->paints = false;
                view->addSubview(silent);
            }
            window->addSubview(view);
        }
        window->makeKeyAndVisible();
        return driver::render(*window);
    };
    auto differingRows = [](const Image& one, const Image& other) {
        const Bitmap& a = one.bitmap();
        const Bitmap& b = other.bitmap();
        if (a.width != b.width || a.height != b.height)
            return -1;
        int differing = 0;
        for (int y = 0; y < a.height; ++y)
            differing += std::memcmp(a.pixels.data() + y * a.stride, b.pixels.data() + y * b.stride, static_cast<std::size_t>(a.width) * 4) != 0;
        return differing;
    };
    auto screenSized = paint(false);
    auto bounded = paint(true);
    ASSERT_TRUE(bounded && screenSized);
    EXPECT_EQ(differingRows(*bounded, *screenSized), 0);
    // The same again through the screen's renderer (the last window still up), its layers in
    // the pixels it keeps: twice, the second time into pixels the first one left behind.
    Renderer renderer;
    for (int frame = 0; frame < 2; ++frame) {
        auto screen = renderer.screenImage();
        ASSERT_TRUE(screen);
        EXPECT_EQ(differingRows(*screen, *bounded), 0) << "frame " << frame;
    }
    // The parts past the bounds are there: the filling picture left of its view, the subview
    // right of its parent.
    EXPECT_FALSE(colorsNear(pixelAt(*bounded, {20, 65}), Color::white()));
    EXPECT_FALSE(colorsNear(pixelAt(*bounded, {255, 105}), Color::white()));
}
