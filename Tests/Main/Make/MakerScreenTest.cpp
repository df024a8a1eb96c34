/*
 * Drives the caption maker through its views and checks the layout per screen size, the caption's
 * fit while typing, the moves around the keyboard and the preview of an animated template. Except
 * for the grid template test, which fills a bare maker, the tests hand inputs and a generated
 * picture to open(), which returns a maker whose download has ended. They then tap, type or pop
 * and read the maker's views. The clock is manual, so a test advances the run loop after a
 * keyboard change before it reads the settled frames.
 */
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Graphics/AnimationPlayback.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Text/TextField.h"
#include "Main/Make/CaptionFitting.h"
#include "Main/Make/MakerFixture.h"
#include "Main/Model/TemplateModel.h"

using namespace mirel;
using namespace mirel::test;

namespace {

// Left, top, width and height in points, a plain aggregate so that the table rows and calls can
// give it as four numbers in braces.
struct Frame {
    double x, y, w, h;
};

// The tolerance absorbs rounding in scaled positions such as 40 * 375 / 640; `what` names the view
// in a failure, since several views go through this one check.
void expectFrame(const kit::View& v, Frame f, const std::string& what)
{
    EXPECT_NEAR(v.left(), f.x, 1e-6) << what;
    EXPECT_NEAR(v.top(), f.y, 1e-6) << what;
    EXPECT_NEAR(v.width(), f.w, 1e-6) << what;
    EXPECT_NEAR(v.height(), f.h, 1e-6) << what;
}

} // namespace

// Adds nothing to the fixture but gives these tests their own suite name; GoogleTest builds a new
// fixture for each test, so no stack or window passes from one to the next.
class MakerScreenTest : public MakerFixture {};

// Where the picture, the input bar and the preview button stand, per screen and template kind.
TEST_F(MakerScreenTest, PlacementTable)
{
    // Expected values are written out as numbers, not computed as the screen would. In the first
    // row 400 x 200 shown 375 wide is 187.5 high, and (375 - 187.5) / 2 puts it at 93.75.
    struct Case {
        const char* profile;
        const char* kind;
        kit::Size points; // the picture as delivered
        bool gif, play;
        Frame picture;
        double inputBarTop;
        // Empty where the template has no play control, and then the button must not exist at all.
        // Otherwise the column adds up from the picture: on 375x667 it ends at 20 + 294 = 314, the
        // button stands 12 below at 326 and ends at 362, and the input bar follows 4 below at 366.
        std::optional<double> previewTop;
    } cases[] = {
        {"375x667", "landscape still", {400, 200}, false, false, {0, 93.75, 375, 187.5}, 375, {}},
        {"320x568", "landscape still", {400, 200}, false, false, {0, 80, 320, 160}, 320, {}},
        {"320x480", "landscape still", {400, 200}, false, false, {35, 0, 250, 125}, 125, {}},
        {"375x667", "portrait still", {100, 200}, false, false, {93.75, 0, 187.5, 375}, 375, {}},
        {"375x667", "animated without play control", {120, 120}, true, false, {0, 0, 375, 375}, 375, {}},
        {"320x480", "animated without play control", {120, 120}, true, false, {35, 0, 250, 250}, 250, {}},
        {"375x667", "portrait animated with play control", {100, 200}, true, true, {114, 20, 147, 294}, 366, 326},
        {"320x568", "portrait animated with play control", {100, 200}, true, true, {100.25, 20, 119.5, 239}, 311, 271},
        {"320x480", "portrait animated with play control", {100, 200}, true, true, {117.75, 20, 84.5, 169}, 241, 201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.kind);
        // The profile has to be set before open(), since the maker is laid out there for the
        // screen of that moment.
        useProfile(c.profile);
        Inputs in;
        in.gif = c.gif;
        in.playTag = c.play;
        auto maker = open(in, picture(c.points.width, c.points.height, c.gif ? 4 : 1));
        const double W = screenWidth(), H = screenHeight();
        expectFrame(*maker->duelImageView(), c.picture, "picture");
        EXPECT_NEAR(maker->inputTextBackImageView()->top(), c.inputBarTop, 1e-6);
        EXPECT_EQ(maker->inputTextBackImageView()->height(), 50);
        EXPECT_EQ(maker->inputTextBackImageView()->width(), W);
        double barBottom = c.inputBarTop + 50;
        EXPECT_NEAR(maker->titleTableView()->top(), barBottom, 1e-6);
        // The suggestions take what is left under the bar once 64 points are taken off the screen
        // height: 667 - 64 - 425 = 178 in the first row.
        EXPECT_NEAR(maker->titleTableView()->height(), H - 64 - barBottom, 1e-6);
        EXPECT_NEAR(maker->hotImagView()->top(), barBottom, 1e-6);
        EXPECT_FLOAT_EQ(maker->heightAndWidthRatio(), static_cast<float>(c.picture.h / c.picture.w));
        if (c.previewTop) {
            ASSERT_TRUE(maker->previewButton());
            expectFrame(*maker->previewButton(), {(W - 82) / 2, *c.previewTop, 82, 36}, "preview button");
            // A template with a play control waits for the button: until the tap there is no
            // playback object, only the first frame.
            EXPECT_FALSE(maker->isPlaying());
            EXPECT_FALSE(maker->duelImageView()->playback());
        } else {
            EXPECT_FALSE(maker->previewButton());
        }
        if (c.gif) {
            // The first frame shows, made at the view's pixels (never more than the file's); the
            // template is kept as its bytes alone.
            EXPECT_EQ(maker->duelImageView()->image(), maker->stillImage()) << "the first frame shows";
            EXPECT_FALSE(maker->stillImage()->isAnimated());
            const double scale = kit::Screen::main().scale();
            // The smaller of the two widths wins. The 100-point portrait has 200 pixels; on a
            // screen of scale 2 a view 147 wide would want 294, so the frame stays at 200, while a
            // view 84.5 wide gets 169.
            EXPECT_EQ(maker->stillImage()->pixelWidth(), std::min(static_cast<int>(c.points.width * 2), static_cast<int>(std::lround(c.picture.w * scale))));
            // Cutting the frame down to the view's pixels must not change its size in points,
            // which stays the template's to within half a point of rounding.
            EXPECT_NEAR(maker->stillImage()->size().width, maker->templateSize().width, 0.5);
            ASSERT_TRUE(maker->templateBytes());
            EXPECT_TRUE(kit::GifDecoder::matches(kit::bytesView(maker->templateBytes())));
        }
        // The next pass changes the screen profile before makeStack() replaces these two, so they
        // are let go here; otherwise the old window would still be held while the screen changes
        // size.
        nav.reset();
        window.reset();
    }
}

TEST_F(MakerScreenTest, ScreenIsBuiltFromTheInputs)
{
    Inputs in;
    in.style = 2;
    auto maker = open(in, picture(320, 320));
    EXPECT_EQ(maker->inputTextFiled()->text(), "我太难了");
    EXPECT_EQ(maker->inputTextFiled()->placeholder(), "输入文字");
    EXPECT_EQ(maker->navTitleLabel()->text(), "熊猫头·我太难了");
    // The title sits on the navigation bar, which the whole stack shares, and not in the maker's
    // own view, so the maker has to take it off again on leaving.
    EXPECT_EQ(maker->navTitleLabel()->superview(), static_cast<kit::View*>(&nav->navigationBar()));
    EXPECT_EQ(maker->saveButton()->titleForState(kit::ControlStateNormal), std::optional<std::string>("保存"));
    EXPECT_EQ(maker->titleTableView()->numberOfRowsInSection(0), 2u);
    auto cell = maker->titleTableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(1, 0));
    ASSERT_TRUE(cell);
    auto label = std::dynamic_pointer_cast<kit::Label>(cell->contentView()->viewWithTag(EditViewController::titleCellLabelTag));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "你说啥我听不见");

    // The rectangle [40, 100, 240, 160] of a 640-pixel picture shown 375 wide.
    double r = 375 / 640.0;
    // The four numbers are left, top, right and bottom in the picture's pixels, so the size is a
    // difference: 240 - 40 = 200 wide and 160 - 100 = 60 high. With r = 0.5859375 the label stands
    // at about 23.4, 58.6 and measures about 117.2 x 35.2.
    expectFrame(*maker->titleLabel(), {40 * r, 100 * r, 200 * r, 60 * r}, "caption label");
    // The expected size comes from CaptionFitting itself, so this checks that the maker fits with
    // the label's size, the text and the style, not which number comes out.
    EXPECT_EQ(maker->fontSize(), CaptionFitting::firstFontSize(maker->titleLabel()->size(), "我太难了", 2));
    EXPECT_TRUE(maker->titleLabel()->font().isBold());
    ASSERT_TRUE(maker->titleLabel()->attributedText());
    EXPECT_EQ(maker->titleLabel()->attributedText()->attributesAt(0).strokeColor, kit::Color::black());

    // Leaving takes the title off the bar and shows the bar again.
    nav->popViewControllerAnimated(false);
    // The test's own pointer keeps the maker alive after the pop, so its title label can still be
    // asked for its superview.
    kit::RunLoop::main().advance(0.5);
    EXPECT_EQ(maker->navTitleLabel()->superview(), nullptr);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

// A rectangle of fewer than four numbers counts as absent: the label keeps a zero frame and
// typing still changes its text.
TEST_F(MakerScreenTest, ShortRectangleLeavesTheLabelWithoutGeometry)
{
    Inputs in;
    in.json = "[40, 100, 240]";
    auto maker = open(in, picture(320, 320));
    EXPECT_FALSE(maker->captionRectangle());
    EXPECT_EQ(maker->titleLabel()->frame(), (kit::Rect {0, 0, 0, 0}));
    ASSERT_TRUE(kit::driver::tap(*maker->inputTextFiled()));
    ASSERT_TRUE(kit::driver::type("啊"));
    EXPECT_EQ(maker->titleLabel()->text(), "我太难了啊");
    // With no box to fit there is no particular size to expect, only the bounds of 10 and 100 that
    // must hold even then.
    EXPECT_GE(maker->fontSize(), 10);
    EXPECT_LE(maker->fontSize(), 100);
}

TEST_F(MakerScreenTest, EditingRefitsTheCaptionAndKeepsTheOutline)
{
    Inputs in;
    in.style = 2;
    auto maker = open(in, picture(320, 320));
    auto& field = *maker->inputTextFiled();
    ASSERT_TRUE(kit::driver::tap(field));
    // Taken before any typing, so the later fit is checked against the box the caption started
    // with.
    const kit::Size label = maker->titleLabel()->size();

    // A composition: the label follows the marked text, then the committed character.
    float before = maker->fontSize();
    field.setMarkedText("ni");
    EXPECT_EQ(maker->titleLabel()->text(), "我太难了ni");
    field.insertText("你");
    EXPECT_EQ(field.text(), "我太难了你");
    EXPECT_EQ(maker->titleLabel()->text(), "我太难了你");
    // Five characters now share the box that four were fitted to, so an unchanged size would mean
    // that no refit took place.
    EXPECT_NE(maker->fontSize(), before);
    EXPECT_TRUE(CaptionFitting::fitsBox(maker->titleLabel()->text(), 2, maker->fontSize(), label));
    ASSERT_TRUE(maker->titleLabel()->attributedText());
    EXPECT_EQ(maker->titleLabel()->attributedText()->attributesAt(0).foregroundColor, kit::Color::white());
    EXPECT_EQ(maker->titleLabel()->font().pointSize(), maker->fontSize());

    // Another field's changes are not the maker's business.
    auto other = std::make_shared<kit::TextField>(kit::Rect {0, 0, 100, 30});
    other->setText("别的输入框");
    float size = maker->fontSize();
    // Posted by hand with the other field as its sender: the maker has to tell the fields apart by
    // sender, or this text would land in its caption.
    kit::NotificationCenter::defaultCenter().post(kit::TextField::textDidChangeNotification, other.get());
    EXPECT_EQ(maker->titleLabel()->text(), "我太难了你");
    EXPECT_EQ(maker->fontSize(), size);

    // A suggestion replaces field and label, keeps the size and the outline.
    maker->didSelectRowAtIndexPath(*maker->titleTableView(), kit::IndexPath::forRow(1, 0));
    EXPECT_EQ(field.text(), "你说啥我听不见");
    EXPECT_EQ(maker->titleLabel()->text(), "你说啥我听不见");
    // Choosing a suggestion does not refit: the size found for five characters is carried over to
    // the seven of this one.
    EXPECT_EQ(maker->fontSize(), size);
    ASSERT_TRUE(maker->titleLabel()->attributedText());
    EXPECT_EQ(maker->titleLabel()->attributedText()->attributesAt(0).strokeWidth, -3.0);

    // The clear button empties the field; the label keeps its text until the next change.
    maker->textViewDelete();
    EXPECT_EQ(field.text(), "");
    // The field stays first responder after clearing, which lets the typing below go on without
    // another tap.
    EXPECT_TRUE(field.isFirstResponder());
    EXPECT_EQ(maker->titleLabel()->text(), "你说啥我听不见");
    ASSERT_TRUE(kit::driver::type("哈"));
    EXPECT_EQ(maker->titleLabel()->text(), "哈");

    // Return ends editing.
    ASSERT_TRUE(kit::driver::pressReturn());
    EXPECT_FALSE(field.isFirstResponder());
}

TEST_F(MakerScreenTest, KeyboardLiftsTheInputBarAndHidesTheNavigationBar)
{
    auto maker = open({}, picture(400, 200));
    ASSERT_TRUE(kit::driver::tap(*maker->inputTextFiled()));
    kit::RunLoop::main().advance(0.5);
    double keyboard = kit::Keyboard::shared().height();
    // With the navigation bar hidden the position is reckoned from the full screen height, without
    // the 64 points taken off in PlacementTable.
    EXPECT_NEAR(maker->inputTextBackImageView()->bottom(), screenHeight() - keyboard, 1e-6);
    EXPECT_NEAR(maker->duelImageView()->bottom(), maker->inputTextBackImageView()->top(), 1e-6);
    EXPECT_TRUE(nav->isNavigationBarHidden());

    maker->inputTextFiled()->resignFirstResponder();
    kit::RunLoop::main().advance(0.5);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // Everything returns to the first layout: the bar at 375, the picture centred in the 375
    // points above it, and the table at 375 + 50.
    EXPECT_EQ(maker->inputTextBackImageView()->top(), 375);
    EXPECT_NEAR(maker->duelImageView()->top(), (375 - 187.5) / 2, 1e-6);
    EXPECT_EQ(maker->titleTableView()->top(), 425);
}

// The preview button plays the template's bytes a frame at a time at the view's pixels, looping,
// and stops on the first frame; no frame is kept but the shown one and the next.
TEST_F(MakerScreenTest, PreviewButtonPlaysAndStopsTheFrames)
{
    Inputs in;
    in.gif = in.playTag = true;
    auto source = picture(120, 120, 5);
    auto maker = open(in, source);
    ASSERT_TRUE(maker->previewButton());
    EXPECT_FALSE(maker->isPlaying());
    EXPECT_FALSE(maker->duelImageView()->playback());
    ASSERT_TRUE(kit::driver::tap(*maker->previewButton()));
    EXPECT_TRUE(maker->previewButton()->isSelected());
    EXPECT_TRUE(maker->isPlaying());
    // A borrowed pointer, good only while the animation plays: after the second tap the view has
    // no playback, so every use of it comes before that tap.
    kit::AnimationPlayback* playback = maker->duelImageView()->playback();
    ASSERT_TRUE(playback);
    EXPECT_EQ(maker->duelImageView()->image(), maker->stillImage()) << "the first frame shows until the playback's is ready";
    const int side = static_cast<int>(std::lround(maker->duelImageView()->width() * kit::Screen::main().scale()));
    // Seven passes over five frames cross the loop's end: passes 5 and 6 must show frames 0 and 1
    // again, hence the i % 5 below.
    for (std::size_t i = 0; i < 7; ++i) {
        // Waits for the decoder before the clock moves on, so that each pass compares a finished
        // frame and not one still being made.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return playback->frame(kit::Clock::now()) && !playback->isDecoding(); }, 20));
        const kit::ImagePtr& frame = playback->frame(kit::Clock::now());
        EXPECT_EQ(frame->pixelWidth(), std::min(side, 240));
        // Each source frame has its own green, 40, 60, 80, 100 and 120, so one pixel tells which
        // frame is shown; the mask leaves alpha out of the comparison.
        EXPECT_EQ(kit::test::pixelAt(frame->bitmap(), 3, 3) & 0xFFFFFF, kit::test::pixelAt(source->frames()[i % 5], 3, 3) & 0xFFFFFF) << i;
        EXPECT_LE(playback->framesHeld(), 5u);
        // One frame lasts 0.1 s, so each pass moves on by exactly one frame.
        kit::Clock::advanceManual(0.1);
    }
    EXPECT_EQ(playback->frameCount(), 5u);
    EXPECT_EQ(playback->loopCount(), 0) << "it loops as long as it plays";
    // The position counts on across loops instead of returning to 0 after the fifth frame.
    EXPECT_GE(playback->position(), 6) << "past the last frame, from the first again";
    ASSERT_TRUE(kit::driver::tap(*maker->previewButton()));
    EXPECT_FALSE(maker->isPlaying());
    EXPECT_FALSE(maker->duelImageView()->playback());
    EXPECT_EQ(maker->duelImageView()->image(), maker->stillImage());
}

TEST_F(MakerScreenTest, OneFrameAnimationShowsAsAStillPicture)
{
    Inputs in;
    in.gif = in.playTag = true;
    auto still = picture(120, 120);
    // As `gif` is set, open() encodes even this single picture as a GIF, so the maker goes through
    // its animated path with nothing to animate.
    auto maker = open(in, still);
    ASSERT_TRUE(maker->stillImage());
    EXPECT_EQ(maker->duelImageView()->image(), maker->stillImage());
    EXPECT_FALSE(maker->stillImage()->isAnimated());
    EXPECT_EQ(kit::test::pixelAt(maker->stillImage()->bitmap(), 5, 5) & 0xFFFFFF, kit::test::pixelAt(still->bitmap(), 5, 5) & 0xFFFFFF);
}

TEST_F(MakerScreenTest, GridTemplateFillsTheTenInputs)
{
    // The number among the strings of with_text is deliberate: it has to be dropped, leaving two
    // suggestions, while the 1s of is_gif and play_tag have to read as true.
    auto model = TemplateModel::initWithDictionary(kit::Json::parse(R"({
        "id": 2007, "title": "动图", "position": [12, 178, 228, 230], "with_text": ["一", 2, "三"],
        "pic": "art/anim/2007.gif", "text": "默认", "style": 2, "is_gif": 1, "play_tag": 1})"));
    ASSERT_TRUE(model);
    auto cellPicture = picture(10, 10);
    // No stack or window is needed, as only the input fields are read and the view is never asked
    // for.
    EditViewController maker;
    maker.setTemplate(*model, cellPicture);
    EXPECT_EQ(maker.duelingImage, cellPicture);
    EXPECT_EQ(maker.duelingImageTitle, "动图");
    EXPECT_EQ(maker.titleLabelRectArray, kit::Json::parse("[12, 178, 228, 230]"));
    EXPECT_EQ(maker.titleTextArray, (std::vector<std::string> {"一", "三"}));
    EXPECT_EQ(maker.imageUrlStr, "art/anim/2007.gif");
    EXPECT_EQ(maker.text, "默认");
    EXPECT_EQ(maker.templateId, 2007);
    EXPECT_EQ(maker.style, 2);
    EXPECT_TRUE(maker.is_gif);
    EXPECT_TRUE(maker.playTag);
}

// With a play control the preview button rides between picture and input bar; after the
// keyboard goes the picture ends 4 points higher than first laid out, and the gaps are 10.
TEST_F(MakerScreenTest, KeyboardMovesThePreviewButtonWithThePicture)
{
    Inputs in;
    in.gif = in.playTag = true;
    auto maker = open(in, picture(100, 200, 3));
    ASSERT_TRUE(kit::driver::tap(*maker->inputTextFiled()));
    kit::RunLoop::main().advance(0.5);
    auto& bar = *maker->inputTextBackImageView();
    auto& preview = *maker->previewButton();
    auto& pic = *maker->duelImageView();
    // While the keyboard is up, the picture, the button and the bar stand edge to edge with no
    // gaps, stacked upward from the keyboard's top.
    EXPECT_NEAR(bar.bottom(), screenHeight() - kit::Keyboard::shared().height(), 1e-6);
    EXPECT_NEAR(preview.bottom(), bar.top(), 1e-6);
    EXPECT_NEAR(pic.bottom(), preview.top(), 1e-6);

    maker->inputTextFiled()->resignFirstResponder();
    kit::RunLoop::main().advance(0.5);
    EXPECT_NEAR(bar.top(), 366, 1e-6);
    // The gap above the bar is now 10 instead of the first layout's 4: the button spans 320 to
    // 356, the picture ends at 310, and its 294 points of height put its top at 16 instead of 20.
    EXPECT_NEAR(preview.bottom(), 356, 1e-6);
    EXPECT_NEAR(pic.bottom(), preview.top() - 10, 1e-6);
    EXPECT_NEAR(pic.top(), 16, 1e-6);
    EXPECT_NEAR(maker->titleTableView()->top(), 416, 1e-6);
}
