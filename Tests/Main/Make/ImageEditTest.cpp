#include "Kit/Core/Clock.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/AnimatedGif.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Text/TextInput.h"
#include "Main/Make/EditSegment.h"
#include "Main/Make/ImageEditViewController.h"
#include "Main/Make/MadePictureSaver.h"
#include "Main/Make/MakerFixture.h"
#include "Main/Make/SaveAndShareViewController.h"
#include "Main/Store/SQLiteManager.h"
#include "Support/LargestPictures.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace mirel;
using namespace mirel::test;

namespace {

bool contains(const std::vector<std::string>& list, const std::string& s) { return std::find(list.begin(), list.end(), s) != list.end(); }

// RGB of a premultiplied pixel, for pictures that are opaque.
std::uint32_t editRgb(std::uint32_t argb) { return argb & 0xFFFFFF; }

kit::Point plus(kit::Point a, double dx, double dy) { return {a.x + dx, a.y + dy}; }

} // namespace

class ImageEditTest : public MakerFixture {
public:
    void SetUp() override
    {
        MakerFixture::SetUp();
        ASSERT_TRUE(SQLiteManager::shareSQLiteManager().initMadeDatabase());
    }

    // The editor on a picture given decoded, or on a file (`bytes`), with `image` shown first;
    // waits until the file is opened.
    std::shared_ptr<ImageEditViewController> openEditor(kit::ImagePtr image, const std::string& bytes = {})
    {
        makeStack();
        auto editor = std::make_shared<ImageEditViewController>();
        editor->fromGif = image && image->isAnimated();
        editor->editImage = std::move(image);
        if (!bytes.empty())
            editor->pictureFile = {std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), "assets-library://picked"};
        nav->pushViewController(editor, false);
        editor->view();
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return !editor->isOpeningFile(); }, 60));
        kit::RunLoop::main().advance(0.5);
        return editor;
    }

    // Types `text` into the selected box and puts the keyboard away.
    void typeInBox(ImageEditViewController& editor, const std::string& text)
    {
        ASSERT_TRUE(kit::driver::tap(*editor.selectAddLabelView()->cropView()));
        ASSERT_TRUE(kit::driver::type(text));
        kit::driver::tapAt(onScreen(editor, {8, 8}));
    }

    bool tapTag(ImageEditViewController& editor, std::int64_t tag)
    {
        auto v = editor.taggedView(tag);
        return v && kit::driver::tap(*v);
    }

    // A point of the picture (its own coordinates) on the screen.
    kit::Point onScreen(ImageEditViewController& editor, kit::Point p) { return editor.imageView()->convertPointTo(p, nullptr); }

    std::shared_ptr<SaveAndShareViewController> waitForResult()
    {
        kit::RunLoop::main().runUntil([&] { return std::dynamic_pointer_cast<SaveAndShareViewController>(nav->topViewController()) != nullptr; }, 60);
        kit::RunLoop::main().advance(1);
        return std::dynamic_pointer_cast<SaveAndShareViewController>(nav->topViewController());
    }

    // A picture of four colour blocks (red, green / blue, yellow), `side` points at scale 2.
    static kit::ImagePtr blocks(int side)
    {
        return kit::Image::make(kit::test::makeBitmap(side * 2, side * 2, [side](int x, int y) {
            bool right = x >= side, bottom = y >= side;
            if (!bottom)
                return right ? 0xFF00C000u : 0xFFE00000u;
            return right ? 0xFFF0D000u : 0xFF0000E0u;
        }), 2);
    }
};

// The picture is fitted into the area the panels leave: large pictures only ever shrink, small
// ones are enlarged to fit.
TEST_F(ImageEditTest, PictureIsPlacedInTheAreaAboveThePanels)
{
    useProfile("320x568");
    struct Case {
        double w, h;
        kit::Rect expected;
    };
    const Case cases[] = {
        {120, 80, {0, 49.83, 320, 213.33}},
        {100, 150, {55.67, 0, 208.67, 313}},
        {400, 300, {0, 36.5, 320, 240}},
        {250, 150, {35, 81.5, 250, 150}},
        {320, 568, {71.83, 0, 176.34, 313}},
    };
    for (const Case& c : cases) {
        auto editor = openEditor(picture(c.w, c.h));
        kit::Rect f = editor->imageView()->frame();
        EXPECT_NEAR(f.x(), c.expected.x(), 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(f.y(), c.expected.y(), 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(f.width(), c.expected.width(), 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(f.height(), c.expected.height(), 0.01) << c.w << "x" << c.h;
    }
    // The first box sits in the middle with the stored colours added boxes get.
    auto editor = openEditor(picture(250, 150));
    ASSERT_EQ(editor->addWordLabelMutableArray().size(), 1u);
    auto box = editor->addWordLabelMutableArray()[0];
    EXPECT_EQ(box->frame(), (kit::Rect {(250 - 148) / 2.0, (150 - 35) / 2.0, 173, 60}));
    EXPECT_EQ(box->lable()->text(), AddLabelView::placeholderText);
    EXPECT_EQ(box->wordColor, kit::Color::black());
    EXPECT_EQ(box->wordLabelBackViewColor, kit::Color::white());
    EXPECT_EQ(editor->selectAddLabelView().get(), box.get());
}

// Pick mode, the picked flag and the chosen background button after each sequence of events.
TEST_F(ImageEditTest, PickModeAndBackgroundChoiceFollowTheStateTable)
{
    using Step = std::function<void(ImageEditTest&, ImageEditViewController&)>;
    auto tagStep = [](std::int64_t tag) -> Step { return [tag](ImageEditTest& t, ImageEditViewController& e) { ASSERT_TRUE(t.tapTag(e, tag)) << tag; }; };
    Step pick = [](ImageEditTest& t, ImageEditViewController& e) { kit::driver::tapAt(t.onScreen(e, {8, 8})); };
    Step tapFirstBox = [](ImageEditTest&, ImageEditViewController& e) {
        // The newest box covers the first: it moves down out of the way first.
        kit::Point start = kit::driver::screenCenter(*e.selectAddLabelView()->cropView());
        kit::driver::drag(start, plus(start, 0, 80));
        auto first = std::find_if(e.addWordLabelMutableArray().begin(), e.addWordLabelMutableArray().end(), [](auto& b) { return b->cellIndex == 0; });
        ASSERT_TRUE(kit::driver::tap(*(*first)->cropView()));
    };
    Step close = [](ImageEditTest&, ImageEditViewController& e) { e.closeAction(); };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool isDraw, isFlag;
        std::int32_t selectTopIndex;
    };
    const std::vector<Case> cases = {
        {"built", {}, false, false, 0},
        {"1001", {tagStep(1001)}, true, false, 0},
        {"1001 twice (closes, still picks)", {tagStep(1001), tagStep(1001)}, true, false, 0},
        {"1001 then 1002", {tagStep(1001), tagStep(1002)}, false, false, 0},
        {"close", {tagStep(1001), close}, false, false, 0},
        {"1007", {tagStep(1001), tagStep(1007)}, false, false, 1007},
        {"1008", {tagStep(1001), tagStep(1008)}, false, false, 1008},
        {"1009", {tagStep(1001), tagStep(1009)}, true, false, 1009},
        {"colour picked", {tagStep(1001), pick}, true, true, 1009},
        {"picked, closed and picked again", {tagStep(1001), tagStep(1001), pick}, true, true, 1009},
        {"add after a pick", {tagStep(1001), pick, tagStep(1003)}, false, false, 1007},
        {"tap a box with background 1", {tagStep(1001), tagStep(1008), tagStep(1003), tapFirstBox}, false, false, 1008},
        {"tap a box with a picked background", {tagStep(1001), tagStep(1009), tagStep(1003), tapFirstBox}, true, false, 1009},
        {"tap a white box", {tagStep(1001), tagStep(1008), tagStep(1007), tapFirstBox}, false, false, 1007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = openEditor(picture(300, 200));
        for (const Step& s : c.steps)
            s(*this, *editor);
        EXPECT_EQ(editor->isDraw(), c.isDraw);
        EXPECT_EQ(editor->isFlag(), c.isFlag);
        EXPECT_EQ(editor->selectTopIndex(), c.selectTopIndex);
    }
}

// The two tool buttons open their own panel and close the other's; a second tap on the open
// one closes the upper panel but keeps its own panel chosen. The open button's caption is gold.
TEST_F(ImageEditTest, ToolButtonsOpenOnePanelAtATime)
{
    constexpr int gold = 191, grey = 120;
    struct Case {
        const char* name;
        std::vector<std::int64_t> taps;
        bool upperShown, backgroundPanelShown, backgroundOn, colourOn;
    };
    const Case cases[] = {
        {"background", {1001}, true, true, true, false},
        {"background twice", {1001, 1001}, false, true, false, false},
        {"background then colour", {1001, 1002}, true, false, false, true},
        {"colour twice", {1002, 1002}, false, false, false, false},
        {"colour then background", {1002, 1001}, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = openEditor(picture(300, 200));
        for (std::int64_t tag : c.taps)
            ASSERT_TRUE(tapTag(*editor, tag)) << tag;
        auto on = [&](std::int64_t tag) { return std::dynamic_pointer_cast<kit::Button>(editor->taggedView(tag))->isSelected(); };
        auto caption = [&](std::int64_t tag) { return std::dynamic_pointer_cast<kit::Label>(editor->taggedView(tag))->textColor().red255(); };
        EXPECT_EQ(!editor->toolTopPanelView()->isHidden(), c.upperShown);
        EXPECT_EQ(!editor->selectImgView()->isHidden(), c.upperShown);
        EXPECT_EQ(!editor->wordBgToolPanelView()->isHidden(), c.backgroundPanelShown);
        EXPECT_EQ(!editor->wordColorToolPanelView()->isHidden(), !c.backgroundPanelShown);
        EXPECT_EQ(on(ImageEditViewController::wordBackgroundButtonTag), c.backgroundOn);
        EXPECT_EQ(on(ImageEditViewController::wordColorButtonTag), c.colourOn);
        EXPECT_EQ(caption(ImageEditViewController::wordBackgroundCaptionTag), c.backgroundOn ? gold : grey);
        EXPECT_EQ(caption(ImageEditViewController::wordColorCaptionTag), c.colourOn ? gold : grey);
    }
}

// The picked colour is the pixel under the tap (blocks of known colours at scale 2); boxes and
// the panels pick nothing; outside the view and over nothing the sample is clear, and a
// half-transparent area gives its premultiplied bytes.
TEST_F(ImageEditTest, PickedColourIsThePixelUnderTheTap)
{
    auto editor = openEditor(blocks(200)); // enlarged to fit: the blocks keep their places
    const double w = editor->imageView()->width(), h = editor->imageView()->height();
    ASSERT_TRUE(tapTag(*editor, 1001));
    struct Case {
        kit::Point at;
        kit::Color expected;
    };
    const Case cases[] = {
        {{10, 10}, kit::Color::hex(0xE00000)},
        {{w - 10, 10}, kit::Color::hex(0x00C000)},
        {{10, h - 10}, kit::Color::hex(0x0000E0)},
        {{w - 10, h - 10}, kit::Color::hex(0xF0D000)},
    };
    auto swatchView = editor->taggedView(ImageEditViewController::pickSwatchTag);
    for (const Case& c : cases) {
        kit::driver::tapAt(onScreen(*editor, c.at));
        auto screen = kit::driver::render(*window);
        kit::Color shown = kit::driver::pixelAt(*screen, onScreen(*editor, c.at));
        kit::Color picked = editor->selectAddLabelView()->wordLabelBackViewColor;
        EXPECT_TRUE(kit::driver::colorsNear(picked, c.expected, 0.005)) << c.at.x << "," << c.at.y;
        EXPECT_TRUE(kit::driver::colorsNear(picked, shown, 0.005));
        EXPECT_EQ(swatchView->backgroundColor(), picked);
        EXPECT_EQ(editor->selectAddLabelView()->lable()->backgroundColor(), picked);
    }
    // A tap inside the box picks nothing.
    const kit::Color before = editor->selectAddLabelView()->wordLabelBackViewColor;
    kit::driver::tapAt(onScreen(*editor, plus(editor->selectAddLabelView()->center(), 0, -20)));
    EXPECT_EQ(editor->selectAddLabelView()->wordLabelBackViewColor, before);

    EXPECT_TRUE(colorOfPoint(*editor->imageView(), {-5, 10}).a == 0);
    auto half = std::make_shared<kit::View>(kit::Rect {0, 0, 10, 10});
    half->setBackgroundColor({1, 0, 0, 0.5});
    kit::Color c = colorOfPoint(*half, {5, 5});
    EXPECT_NEAR(c.r, 0.5, 0.01);
    EXPECT_NEAR(c.a, 0.5, 0.01);
    EXPECT_TRUE(colorOfPoint(*std::make_shared<kit::View>(kit::Rect {0, 0, 10, 10}), {5, 5}).a == 0);
}

// One finger moves a box; past every edge it stops 12.5 beyond the picture.
TEST_F(ImageEditTest, MovedBoxIsClampedAtEveryEdge)
{
    auto editor = openEditor(picture(300, 200));
    auto box = editor->selectAddLabelView();
    const kit::Size pic = editor->imageView()->size();
    kit::Point start = kit::driver::screenCenter(*box->cropView());
    kit::driver::drag(start, plus(start, -400, -400));
    EXPECT_DOUBLE_EQ(box->left(), -12.5);
    EXPECT_DOUBLE_EQ(box->top(), -12.5);
    start = kit::driver::screenCenter(*box->cropView());
    kit::driver::drag(start, plus(start, 30, 20));
    EXPECT_DOUBLE_EQ(box->left(), -12.5 + 30) << "the box follows the finger";
    EXPECT_DOUBLE_EQ(box->top(), -12.5 + 20);
    start = kit::driver::screenCenter(*box->cropView());
    kit::driver::drag(start, plus(start, 600, 600));
    EXPECT_DOUBLE_EQ(box->right(), pic.width + 12.5);
    EXPECT_DOUBLE_EQ(box->bottom(), pic.height + 12.5);
    EXPECT_EQ(box->size(), (kit::Size {173, 60})) << "moving never resizes";
}

// Typing (and the input method's composition) goes through the hidden field into the active
// box's label; the fit step moves the font 2 points per event within 10..100; a stretch keeps
// the label inside the box and the box on the picture.
TEST_F(ImageEditTest, TypingAndStretchingKeepTheTextFitted)
{
    auto editor = openEditor(picture(300, 200));
    auto box = editor->selectAddLabelView();
    ASSERT_TRUE(kit::driver::tap(*box->cropView()));
    EXPECT_TRUE(box->textFiled()->isFirstResponder());
    EXPECT_EQ(box->lable()->text(), "") << "the placeholder goes at the first tap";
    auto* input = box->textFiled()->textInput();
    input->setMarkedText("ni");
    EXPECT_EQ(box->lable()->text(), "ni");
    input->insertText("你");
    EXPECT_EQ(box->lable()->text(), "你");
    EXPECT_FLOAT_EQ(box->fontSize(), 19) << "one step of 2 per change towards filling the label";

    // A tap on the picture outside the boxes puts the keyboard away, uncovering the panel.
    kit::driver::tapAt(onScreen(*editor, {8, 8}));
    EXPECT_FALSE(box->textFiled()->isFirstResponder());
    // A second box's field does not reach the first box while its input flag is clear.
    ASSERT_TRUE(tapTag(*editor, 1003));
    auto second = editor->selectAddLabelView();
    kit::Point start = kit::driver::screenCenter(*second->cropView());
    kit::driver::drag(start, plus(start, 0, 40)); // its handle stays on the picture
    ASSERT_TRUE(kit::driver::tap(*second->cropView()));
    ASSERT_TRUE(kit::driver::type("好"));
    EXPECT_EQ(box->lable()->text(), "你");
    EXPECT_EQ(second->lable()->text(), "好");

    // Stretch the second box far beyond the picture's lower right: it stops 12.5 beyond.
    kit::driver::tapAt(onScreen(*editor, {8, 8}));
    const kit::Size pic = editor->imageView()->size();
    kit::Point handle = kit::driver::screenCenter(*second->lashenImageView());
    const float before = second->fontSize();
    kit::driver::drag(handle, plus(handle, 500, 500), 0.3, 12);
    EXPECT_DOUBLE_EQ(second->right(), pic.width + 12.5);
    EXPECT_DOUBLE_EQ(second->bottom(), pic.height + 12.5);
    EXPECT_DOUBLE_EQ(second->lable()->width(), second->width() - 25);
    EXPECT_DOUBLE_EQ(second->lable()->height(), second->height() - 25);
    EXPECT_GT(second->fontSize(), before) << "a short text in a larger label grows";
    EXPECT_EQ(static_cast<int>(second->fontSize() - before) % 2, 0);
    EXPECT_LE(second->fontSize(), 100);

    // Far up and left: the handle stops against the delete button's lower right.
    handle = plus(kit::driver::screenCenter(*second->lashenImageView()), -6, -6); // the half on the picture
    kit::driver::drag(handle, plus(handle, -600, -600), 0.3, 12);
    EXPECT_EQ(second->lashenImageView()->origin(), (kit::Point {second->deleImageView()->right(), second->deleImageView()->bottom()}));
    EXPECT_EQ(second->size(), (kit::Size {second->deleImageView()->width() * 2, second->deleImageView()->height() * 2}));

    // A text that never fits shrinks to 10 and no further; a tiny one grows to 100 at most.
    second->lable()->setText(std::string(400, 'W'));
    for (int i = 0; i < 60; ++i)
        second->fitStep();
    EXPECT_FLOAT_EQ(second->fontSize(), 10);
    second->lable()->setText("a");
    second->lable()->setFrame({12.5, 12.5, 2000, 2000});
    for (int i = 0; i < 60; ++i)
        second->fitStep();
    EXPECT_FLOAT_EQ(second->fontSize(), 100);
}

// Deleting the selected box takes it off the picture but not out of the list, and a tap on
// another box still swaps places with it.
TEST_F(ImageEditTest, DeletingTheSelectedBox)
{
    auto editor = openEditor(picture(300, 200));
    auto first = editor->selectAddLabelView();
    ASSERT_TRUE(tapTag(*editor, 1003));
    auto second = editor->selectAddLabelView();
    ASSERT_NE(first.get(), second.get());
    kit::Point start = kit::driver::screenCenter(*second->cropView());
    kit::driver::drag(start, plus(start, 0, 70)); // out from over the first box
    ASSERT_TRUE(kit::driver::tap(*second->deleImageView()));
    EXPECT_EQ(second->superview(), nullptr);
    ASSERT_EQ(editor->addWordLabelMutableArray().size(), 2u);

    ASSERT_TRUE(kit::driver::tap(*first->cropView()));
    const auto& list = editor->addWordLabelMutableArray();
    EXPECT_EQ(list[0].get(), second.get());
    EXPECT_EQ(list[1].get(), first.get());
    EXPECT_EQ(second->cellIndex, 0);
    EXPECT_EQ(first->cellIndex, 1);
    EXPECT_TRUE(first->isResponderInput);
    EXPECT_FALSE(second->isResponderInput);
    EXPECT_EQ(first->cropView()->boardColor(), AddLabelView::activeFrameColor());
    EXPECT_EQ(editor->selectAddLabelView().get(), first.get());
}

// Swatches: the touched fifth picks the colour; the outline follows the last touched swatch.
TEST_F(ImageEditTest, SwatchesAndOutline)
{
    auto editor = openEditor(picture(300, 200));
    auto box = editor->selectAddLabelView();
    ASSERT_TRUE(tapTag(*editor, 1002));
    auto segment = editor->editSegment();
    // The outline before any swatch: white text with a black stroke, bold.
    ASSERT_TRUE(tapTag(*editor, ImageEditViewController::outlineCheckBoxTag));
    EXPECT_TRUE(box->isBorder);
    EXPECT_EQ(box->drawBorderColor, kit::Color::black());
    EXPECT_EQ(box->foregroundColor, kit::Color::white());
    EXPECT_TRUE(box->lable()->font().isBold());

    struct Case {
        double x;
        std::int32_t index;
        kit::Color text;
    };
    const Case cases[] = {{5, 0, kit::Color::white()}, {170, 3, rgbaColor(231, 151, 39, 1)}, {280, 4, rgbaColor(219, 0, 0, 1)}};
    for (const Case& c : cases) {
        kit::driver::tapAt(segment->convertPointTo({c.x, 17}, nullptr));
        EXPECT_EQ(segment->lastSelectedIndex(), c.index);
        EXPECT_EQ(box->wordColor, c.text);
        EXPECT_EQ(box->drawBorderColor, c.index == 0 ? kit::Color::black() : kit::Color::white());
    }
    EXPECT_EQ(segment->currentIndex(), 0) << "touches select nothing";
    // Outline off: a coloured text loses its stroke.
    ASSERT_TRUE(tapTag(*editor, ImageEditViewController::outlineCheckBoxTag));
    EXPECT_FALSE(box->isBorder);
    EXPECT_EQ(box->drawBorderColor, kit::Color::clear());
    EXPECT_FALSE(box->lable()->font().isBold());
}

// A still save: the picture view's snapshot with its boxes (no frames), one made-list row, the
// result screen; empty boxes are dropped and the frames come back on return.
TEST_F(ImageEditTest, StillSaveStoresTheSnapshotAndOpensTheResultScreen)
{
    auto editor = openEditor(picture(300, 200));
    auto box = editor->selectAddLabelView();
    ASSERT_TRUE(kit::driver::tap(*box->cropView()));
    ASSERT_TRUE(kit::driver::type("你好"));
    kit::driver::tapAt(onScreen(*editor, {8, 8})); // the keyboard goes
    ASSERT_TRUE(tapTag(*editor, 1003)); // left empty: not saved
    ASSERT_NE(editor->selectAddLabelView().get(), box.get());
    auto empty = editor->selectAddLabelView();

    ASSERT_TRUE(kit::driver::tap(*editor->saveButton()));
    EXPECT_TRUE(contains(hudTexts(*editor->view()), ImageEditViewController::savingText));
    auto result = waitForResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(madeRowCount(), 1u);
    EXPECT_EQ(albumFileCount(), 1u);
    EXPECT_EQ(result->templateId, 0);
    EXPECT_TRUE(result->imageUrlStr.empty());
    EXPECT_EQ(empty->superview(), nullptr);
    ASSERT_TRUE(result->shareImage);
    const kit::Bitmap& made = result->shareImage->bitmap();
    EXPECT_EQ(made.width, 600);
    EXPECT_EQ(made.height, 400);
    EXPECT_FLOAT_EQ(result->heightAndWidthRatio, 200.0f / 300.0f);
    // The box's white label is there; no pixel of its green frame is.
    const kit::Rect label = box->convertRectTo(box->lable()->frame(), editor->imageView().get());
    EXPECT_EQ(editRgb(kit::test::pixelAt(made, static_cast<int>(label.x() * 2) + 4, static_cast<int>(label.y() * 2) + 4)), 0xFFFFFFu);
    int green = 0;
    for (int y = 0; y < made.height; ++y)
        for (int x = 0; x < made.width; ++x)
            green += editRgb(kit::test::pixelAt(made, x, y)) == 0x16B90Du;
    EXPECT_EQ(green, 0);
    EXPECT_FALSE(contains(hudTexts(*editor->view()), ImageEditViewController::savingText)) << "the overlay goes";

    nav->popViewControllerAnimated(false);
    kit::RunLoop::main().advance(0.5);
    EXPECT_FALSE(box->cropView()->isHidden());
    EXPECT_EQ(empty->superview(), nullptr) << "a dropped box does not come back";
}

// A 10-frame animated save: every frame carries the box, keeps its own pixels elsewhere, and
// the GIF loops forever.
TEST_F(ImageEditTest, AnimatedSavePutsTheBoxesOnEveryFrame)
{
    auto editor = openEditor(picture(240, 240, 10)); // 240 x 240 points stay as they are
    auto box = editor->selectAddLabelView();
    ASSERT_TRUE(kit::driver::tap(*box->cropView()));
    ASSERT_TRUE(kit::driver::type("动起来"));
    ASSERT_TRUE(kit::driver::tap(*editor->saveButton()));
    auto result = waitForResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(madeRowCount(), 1u);
    auto bytes = kit::ImageCache::shared().bytesFromDisk(result->imageLocalName);
    ASSERT_TRUE(bytes);
    auto gif = kit::AnimatedGif::decode(std::string(bytes->begin(), bytes->end()), 2);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames().size(), 10u);
    EXPECT_EQ(gif->loopCount(), 0);
    const kit::Rect label = box->convertRectTo(box->lable()->frame(), editor->imageView().get());
    for (std::size_t i = 0; i < 10; ++i) {
        const kit::Bitmap& f = gif->frames()[i];
        ASSERT_EQ(f.width, 480);
        EXPECT_EQ(editRgb(kit::test::pixelAt(f, static_cast<int>(label.x() * 2) + 4, static_cast<int>(label.y() * 2) + 4)), 0xFFFFFFu) << "frame " << i;
        EXPECT_EQ(editRgb(kit::test::pixelAt(f, 4, 4)), editRgb(kit::test::pixelAt(editor->editImage->frames()[i], 4, 4))) << "frame " << i;
    }
}

// A save that fails says "保存失败" alone: the saving overlay is gone by then, whether the
// picture could not be made or the album refused it.
TEST_F(ImageEditTest, TheSavingOverlayGoesBeforeTheFailureIsSaid)
{
    const auto album = kit::PhotoLibrary::shared().savedPhotosAlbumPath();
    for (const bool albumRefuses : {false, true}) {
        SCOPED_TRACE(albumRefuses ? "the album refuses" : "nothing is made");
        std::shared_ptr<ImageEditViewController> editor;
        if (albumRefuses) {
            std::filesystem::remove_all(album);
            std::filesystem::create_directories(album.parent_path());
            std::ofstream(album) << "a file where the album folder should be";
            editor = openEditor(picture(60, 60));
        } else {
            // Frames wider than a GIF can hold once drawn at screen scale, and no bytes to fall back on.
            std::vector<kit::Bitmap> frames(2, kit::test::makeBitmap(65536, 2, [](int, int) { return 0xFF808080u; }));
            editor = openEditor(kit::Image::makeAnimated(std::move(frames), {0.1, 0.1}, 2, 0));
        }
        // The saving overlay stands on the editor, the failure on the main window.
        auto saying = [&](const char* text) { return contains(hudTexts(*editor->view()), text) || contains(hudTexts(*window), text); };
        editor->saveClick(); // what the button calls, without turning the main loop
        ASSERT_TRUE(saying(ImageEditViewController::savingText));
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return saying(MadePictureSaver::failureMessage); }, 60));
        EXPECT_FALSE(saying(ImageEditViewController::savingText)) << "both at once";
        EXPECT_FALSE(editor->isSaving());
        kit::RunLoop::main().advance(3); // the message goes
        std::error_code ec;
        std::filesystem::remove(album, ec);
    }
}

// The encoder gives nothing: the picture's own bytes make the frames instead; without them the
// save ends with "保存失败" and writes nothing.
TEST_F(ImageEditTest, AnimatedEncoderFailureTakesTheFallbackOrWritesNothing)
{
    // Frames wider than a GIF can hold once drawn at screen scale.
    auto tooWide = [] {
        std::vector<kit::Bitmap> frames;
        for (int i = 0; i < 2; ++i)
            frames.push_back(kit::test::makeBitmap(65536, 2, [i](int, int) { return i ? 0xFF202020u : 0xFF808080u; }));
        return kit::Image::makeAnimated(std::move(frames), {0.1, 0.1}, 2, 0);
    };
    {
        auto editor = openEditor(tooWide());
        ASSERT_TRUE(kit::driver::tap(*editor->saveButton()));
        kit::RunLoop::main().runUntil([&] { return !editor->isSaving(); }, 60);
        kit::RunLoop::main().advance(0.1);
        EXPECT_TRUE(contains(hudTexts(*window), MadePictureSaver::failureMessage));
        EXPECT_EQ(nav->topViewController(), editor);
        EXPECT_EQ(madeRowCount(), 0u);
        EXPECT_EQ(albumFileCount(), 0u);
        EXPECT_FALSE(editor->selectAddLabelView()->cropView()->isHidden()) << "editing goes on";
    }
    {
        // With the picture's file, the picture shown first is only shown: the file is saved.
        auto small = picture(60, 60, 3);
        auto gif = kit::GifEncoder::encode(*small);
        ASSERT_TRUE(gif);
        auto editor = openEditor(tooWide(), *gif);
        ASSERT_TRUE(editor->playsFromBytes());
        ASSERT_TRUE(kit::driver::tap(*editor->saveButton()));
        auto result = waitForResult();
        ASSERT_TRUE(result);
        EXPECT_EQ(madeRowCount(), 1u);
        ASSERT_TRUE(result->shareImage);
        EXPECT_TRUE(result->sharesAnimation);
        ASSERT_TRUE(result->pictureView()->playback()) << "the stored animation plays";
        auto* playback = result->pictureView()->playback();
        playback->frame(kit::Clock::now());
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return playback->frame(kit::Clock::now()) && !playback->isDecoding(); }, 20));
        EXPECT_EQ(playback->frameCount(), 3u);
    }
}

// The largest ordinary album pictures open, each read at the size the editor shows it (never
// every frame, never a photo whole): a GIF of several frames plays from its file, a photo is a
// still of the view's pixels. Files of a few bytes declaring far more are refused with the
// message, and "完成" then saves nothing.
TEST_F(ImageEditTest, TheLargestOrdinaryPicturesOpenAndLyingOnesAreRefused)
{
    const double side = ImageEditViewController::pictureViewPixels();
    for (const auto& c : kit::test::largestOrdinaryPictures()) {
        SCOPED_TRACE(c.name);
        auto editor = openEditor(nullptr, c.bytes);
        ASSERT_FALSE(editor->fileRefused());
        EXPECT_FALSE(contains(hudTexts(*window), ImageEditViewController::unreadablePictureText));
        auto shown = editor->imageView()->image();
        ASSERT_TRUE(shown);
        EXPECT_LE(std::max(shown->pixelWidth(), shown->pixelHeight()), std::ceil(side)) << "read at the view's size";
        EXPECT_GE(std::max(shown->pixelWidth(), shown->pixelHeight()), std::floor(std::max(editor->imageView()->width(), editor->imageView()->height()) * 2))
            << "as sharp as the view shows it";
        const kit::Size frame = editor->imageView()->size();
        EXPECT_NEAR(frame.width / frame.height, static_cast<double>(c.width) / c.height, 0.01);
        EXPECT_EQ(editor->playsFromBytes(), c.frames > 1);
        EXPECT_EQ(editor->imageView()->playback() != nullptr, c.frames > 1);
    }
    for (const auto& c : kit::test::lyingPictures()) {
        SCOPED_TRACE(c.name);
        auto editor = openEditor(nullptr, c.bytes);
        EXPECT_TRUE(editor->fileRefused());
        EXPECT_FALSE(editor->playsFromBytes());
        EXPECT_TRUE(contains(hudTexts(*editor->view()), ImageEditViewController::unreadablePictureText));
        kit::RunLoop::main().advance(2);
        ASSERT_TRUE(kit::driver::tap(*editor->saveButton()));
        EXPECT_FALSE(editor->isSaving());
        EXPECT_TRUE(contains(hudTexts(*editor->view()), ImageEditViewController::unreadablePictureText)) << "said again";
        kit::RunLoop::main().advance(2);
        EXPECT_EQ(madeRowCount(), 0u);
        EXPECT_EQ(albumFileCount(), 0u);
    }
}

// What "完成" saves is the file edited: a 1080p recording of 55 frames stays an animation of
// 55 frames at its own size with the box on every one, read and written a frame at a time; a
// camera photo is saved at the size the editor shows it.
TEST_F(ImageEditTest, TheSaveOfAFileKeepsEveryFrameAtItsOwnSize)
{
    const auto& pictures = kit::test::largestOrdinaryPictures();
    auto find = [&](const std::string& name) { return *std::ranges::find(pictures, name, &kit::test::AlbumPicture::name); };
    const auto recording = find("a 1080p recording of 55 frames");
    auto editor = openEditor(nullptr, recording.bytes);
    ASSERT_TRUE(editor->playsFromBytes());
    typeInBox(*editor, "录屏");
    auto box = editor->selectAddLabelView();
    const kit::Rect label = box->convertRectTo(box->lable()->frame(), editor->imageView().get());
    ASSERT_TRUE(kit::driver::tap(*editor->saveButton()));
    auto result = waitForResult();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->sharesAnimation);
    auto bytes = kit::ImageCache::shared().bytesFromDisk(result->imageLocalName);
    ASSERT_TRUE(bytes);
    const std::string made(bytes->begin(), bytes->end());
    auto layout = kit::GifFrameReader::checkedLayout(made, kit::limitsFrameByFrame(kit::DecodeLimits {}));
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->width, 1920);
    EXPECT_EQ(layout->height, 1080);
    EXPECT_EQ(layout->frames.size(), 55u);
    // The box's white label on the last frame, where it stands on the screen.
    auto reader = kit::GifFrameReader::open(made, kit::limitsFrameByFrame(kit::DecodeLimits {}));
    ASSERT_TRUE(reader);
    for (int i = 0; i < 55; ++i)
        ASSERT_TRUE((*reader)->next().value_or(false)) << i;
    const double perPoint = 1920 / editor->imageView()->width();
    EXPECT_EQ(editRgb(kit::test::pixelAt((*reader)->canvas(), static_cast<int>((label.x() + 2) * perPoint), static_cast<int>((label.y() + 2) * perPoint))), 0xFFFFFFu);
    reader->reset();

    nav->popToRootViewControllerAnimated(false);
    const auto photo = find("a 6000 x 4000 camera photo");
    editor = openEditor(nullptr, photo.bytes);
    typeInBox(*editor, "照片");
    ASSERT_TRUE(kit::driver::tap(*editor->saveButton()));
    result = waitForResult();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->sharesAnimation);
    ASSERT_TRUE(result->shareImage);
    EXPECT_EQ(result->shareImage->bitmap().width, static_cast<int>(std::lround(editor->imageView()->width() * 2)));
    EXPECT_NEAR(result->heightAndWidthRatio, 4000.0 / 6000.0, 0.01);
}

// The pixel work of a large animated save runs off the main thread: the main loop keeps
// turning, with the progress overlay up, until the result screen comes.
TEST_F(ImageEditTest, MainLoopKeepsTurningDuringALargeAnimatedSave)
{
    std::vector<kit::Bitmap> frames;
    for (int i = 0; i < 100; ++i)
        frames.push_back(kit::test::makeBitmap(480, 480, [i](int x, int y) {
            return 0xFF000000u | static_cast<std::uint32_t>((x + i) & 0xFF) << 16 | static_cast<std::uint32_t>((y * 3 + i) & 0xFF) << 8 | static_cast<std::uint32_t>((x ^ y) & 0xFF);
        }));
    auto editor = openEditor(kit::Image::makeAnimated(std::move(frames), std::vector<double>(100, 0.05), 2, 0));
    ASSERT_EQ(editor->imageView()->size(), (kit::Size {240, 240}));
    ASSERT_TRUE(kit::driver::tap(*editor->saveButton()));
    int turns = 0;
    bool overlayThroughout = true;
    auto isResult = [&] { return std::dynamic_pointer_cast<SaveAndShareViewController>(nav->topViewController()) != nullptr; };
    for (int guard = 0; guard < 60000 && editor->isSaving() && !isResult(); ++guard) {
        overlayThroughout = overlayThroughout && contains(hudTexts(*editor->view()), ImageEditViewController::savingText);
        kit::RunLoop::main().waitAndRun(0.002);
        ++turns;
    }
    EXPECT_GE(turns, 10) << "the main loop turned only " << turns << " times while the save ran";
    EXPECT_TRUE(overlayThroughout);
    auto result = waitForResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(madeRowCount(), 1u);
}
