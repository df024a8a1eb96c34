/*
 * Checks a table view against a model that both answers its questions and logs them, with cells
 * that count how often they are made, drawn and reused. A test sets the model's rows and heights,
 * makes a table in the fixture's window, and lets a reload or layout pass create the cells. It
 * then scrolls, taps or edits on a manual clock and compares geometry, cell identity and the
 * logged callbacks. The model has to be changed before the table is told to reload or insert,
 * because the table takes its row counts from there.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Views/Nib.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/ViewAnimation.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace kit;

namespace {

// Global because the table constructs the cells itself, out of the test's reach. SetUp sets both
// back to zero, so one test's cells do not count in the next.
int g_tableCellsMade = 0;
int g_cellsDrawn = 0;

class CountingCell : public TableViewCell {
public:
    CountingCell(TableViewCellStyle style, std::string id)
        : TableViewCell(style, std::move(id))
    {
        ++g_tableCellsMade;
    }
    int reuses = 0;
    // The row this cell was last configured for. Comparing it with the cell's place shows whether
    // a recycled cell was filled again for its new row.
    std::optional<IndexPath> shown;
    void prepareForReuse() override
    {
        TableViewCell::prepareForReuse();
        ++reuses;
    }
    void draw(Canvas& canvas, const Rect& rect) override
    {
        TableViewCell::draw(canvas, rect);
        ++g_cellsDrawn;
    }
};

// A table model: rows per section, fixed heights, and a log of what the table asked.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::size_t> rows {10000};
    double height = 44;
    // An empty value means that the delegate gives no answer, which a table may treat differently
    // from a height of zero.
    std::optional<double> headerHeight, footerHeight;
    bool headerViews = false;
    int heightQuestions = 0;
    std::vector<std::size_t> headersAsked;
    std::vector<std::string> events;
    std::vector<std::string> ended; // rows whose cells ended displaying

    std::size_t numberOfSectionsInTableView(TableView&) override { return rows.size(); }
    std::size_t numberOfRowsInSection(TableView&, std::size_t s) override { return rows[s]; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override
    {
        // The cast is unchecked. It holds because makeTable() registers CountingCell under "row",
        // so a table using this model needs the same registration.
        auto cell = std::static_pointer_cast<CountingCell>(table.dequeueReusableCell("row", ip));
        cell->shown = ip;
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) override
    {
        ++heightQuestions;
        return height;
    }
    std::optional<double> heightForHeaderInSection(TableView&, std::size_t) override { return headerHeight; }
    std::optional<double> heightForFooterInSection(TableView&, std::size_t) override { return footerHeight; }
    std::shared_ptr<View> viewForHeaderInSection(TableView&, std::size_t s) override
    {
        if (!headerViews)
            return nullptr;
        // Logged only when a view is really handed out, so the list shows when, and how often, the
        // table wanted the header of a section.
        headersAsked.push_back(s);
        auto v = std::make_shared<View>();
        v->setTag(static_cast<std::int64_t>(1000 + s));
        return v;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { events.push_back("select " + ip.description()); }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override { events.push_back("deselect " + ip.description()); }
    void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath& ip) override { ended.push_back(ip.description()); }
};

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::useManual();
        g_tableCellsMade = g_cellsDrawn = 0;
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override { Clock::useReal(); }
    // Leaves the table without a reload or layout, so a test can still change the model or look at
    // the state before cells exist. One model serves as both data source and delegate, and tables
    // made in the same test share it.
    std::shared_ptr<TableView> makeTable(TableViewStyle style = TableViewStyle::Plain, Rect frame = {0, 0, 375, 667})
    {
        auto table = std::make_shared<TableView>(frame, style);
        table->registerClass<CountingCell>("row");
        table->setDataSource(model);
        table->setDelegate(model);
        window->addSubview(table);
        return table;
    }

    test::TemporaryHome home;
    std::shared_ptr<Window> window;
    std::shared_ptr<Rows> model = std::make_shared<Rows>();
};

TEST_F(TableViewTest, TenThousandRowsMakeCellsOnlyForTheRowsInView)
{
    auto table = makeTable();
    table->reloadData();
    EXPECT_EQ(model->heightQuestions, 10000) << "heights are asked for every row on reload";
    EXPECT_EQ(table->contentSize().height, 440000) << "known right after the reload";
    EXPECT_EQ(g_tableCellsMade, 0) << "cells come with the layout pass";

    // 667 / 44 = 15.2: rows 0 to 15 show.
    auto visible = table->indexPathsForVisibleRows();
    ASSERT_EQ(visible.size(), 16u);
    EXPECT_EQ(visible.front(), (IndexPath {0, 0}));
    EXPECT_EQ(visible.back(), (IndexPath {0, 15}));
    EXPECT_EQ(g_tableCellsMade, 16);
    EXPECT_EQ(table->subviews().size(), 16u) << "no cell exists outside the view";
    // Row 3 starts at 3 * 44 = 132. Row 16 starts at 704, below the 667 points in view, so asking
    // for its cell gives null.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->frame(), (Rect {0, 132, 375, 44}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 16}), nullptr);

    Renderer renderer;
    renderer.renderScreen();
    EXPECT_EQ(g_cellsDrawn, 16) << "only the cells in view are drawn";

    // Scrolling far reuses the cells that left the view.
    for (int step = 1; step <= 50; ++step) {
        table->setContentOffset({0, step * 300.0});
        table->layoutIfNeeded();
    }
    // A view that starts in the middle of a row can touch one row more. At the last offset, 15000,
    // it runs from row 340 (14960) to row 356 (15664), which makes 17.
    EXPECT_LE(g_tableCellsMade, 17);
    visible = table->indexPathsForVisibleRows();
    EXPECT_EQ(visible.front(), (IndexPath {0, 15000 / 44}));
    EXPECT_EQ(table->subviews().size(), visible.size());
    auto cell = std::static_pointer_cast<CountingCell>(table->visibleCells().front());
    EXPECT_GT(cell->reuses, 0);
    // Proves that the recycled cell was configured again for the row it now stands for.
    EXPECT_EQ(cell->shown, visible.front());

    // A fling through it with the finger, too.
    driver::drag({187, 600}, {187, 100}, 0.1, 5);
    RunLoop::main().advance(5);
    EXPECT_LE(g_tableCellsMade, 17);
}

TEST_F(TableViewTest, SectionHeightsOfZeroMeanTheDefaultAndTinyHeightsMeanNone)
{
    struct Case {
        const char* name;
        TableViewStyle style;
        std::optional<double> header, footer;
        double expectHeader, expectFooter;
    };
    const Case cases[] = {
        {"grouped, unanswered", TableViewStyle::Grouped, std::nullopt, std::nullopt, 18, 18},
        {"grouped, zero is the default", TableViewStyle::Grouped, 0.0, 0.0, 18, 18},
        {"grouped, a tiny height", TableViewStyle::Grouped, 0.1, 0.1, 0.1, 0.1},
        {"grouped, real heights", TableViewStyle::Grouped, 9.0, 1.0, 9, 1},
        {"plain, unanswered", TableViewStyle::Plain, std::nullopt, std::nullopt, 0, 0},
        {"plain, heights", TableViewStyle::Plain, 22.0, 0.1, 22, 0.1},
    };
    model->rows = {2, 3};
    // Each case gets a new table, and the old one leaves the window at the end so that it does not
    // stay behind the next.
    for (auto& c : cases) {
        model->headerHeight = c.header;
        model->footerHeight = c.footer;
        auto table = makeTable(c.style);
        table->reloadData();
        EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(1).height(), c.expectHeader) << c.name;
        EXPECT_DOUBLE_EQ(table->rectForFooterInSection(1).height(), c.expectFooter) << c.name;
        double sectionHeight = c.expectHeader + c.expectFooter;
        // With 18-point headers and footers, section 0 takes 36 + 2 * 44 = 124 points, and the
        // header of section 1 puts its first row at 142. The total is 72 + 220 = 292.
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({1, 0}).y(), sectionHeight + 2 * 44 + c.expectHeader) << c.name;
        EXPECT_DOUBLE_EQ(table->contentSize().height, 2 * sectionHeight + 5 * 44) << c.name;
        table->removeFromSuperview();
    }
}

TEST_F(TableViewTest, HeaderViewsAreAskedForWhenTheyComeIntoViewAndPlainHeadersStayPinned)
{
    model->rows = {20, 20, 20};
    model->headerHeight = 30;
    model->headerViews = true;
    auto table = makeTable(TableViewStyle::Plain);
    auto top = std::make_shared<View>(Rect {0, 0, 10, 100});
    table->setTableHeaderView(top);
    auto bottom = std::make_shared<View>(Rect {0, 0, 10, 50});
    table->setTableFooterView(bottom);
    table->layoutIfNeeded();
    // The table stretches its header view from 10 points to its own width of 375 and keeps the
    // height of 100.
    EXPECT_EQ(top->frame(), (Rect {0, 0, 375, 100}));
    EXPECT_EQ(table->rectForHeaderInSection(0).y(), 100);
    // One section is 30 + 20 * 44 = 910 points tall, so the footer view starts at 100 + 2730 =
    // 2830.
    EXPECT_EQ(bottom->frame().y(), 100 + 3 * (30 + 20 * 44));
    EXPECT_EQ(table->contentSize().height, 100 + 3 * (30 + 20 * 44) + 50);
    // The header of section 1 lies at 1010, below the 667 points in view, so it is not asked for
    // yet.
    EXPECT_EQ(model->headersAsked, (std::vector<std::size_t> {0}));

    // Scrolled into section 0's rows, its header sits at the top of the view.
    table->setContentOffset({0, 300});
    table->layoutIfNeeded();
    EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 300);
    // Section 1 scrolls in: asked once, while in view.
    table->setContentOffset({0, 600});
    table->layoutIfNeeded();
    table->setContentOffset({0, 650});
    table->layoutIfNeeded();
    EXPECT_EQ(model->headersAsked, (std::vector<std::size_t> {0, 1}));
    // Section 0's header is pushed up by the end of its section.
    double section1Top = 100 + 30 + 20 * 44;
    // At offset 1000 a pinned header would cover 1000 to 1030, but its section ends at 1010. It is
    // held at 1010 - 30 = 980, partly above the view.
    table->setContentOffset({0, section1Top - 10});
    table->layoutIfNeeded();
    EXPECT_EQ(table->headerViewForSection(0)->frame().y(), section1Top - 30);
    // Back to the top after it left the view: asked again.
    table->setContentOffset({0, 2000});
    table->layoutIfNeeded();
    EXPECT_EQ(table->headerViewForSection(0), nullptr);
    table->setContentOffset({0, 0});
    table->layoutIfNeeded();
    EXPECT_EQ(std::count(model->headersAsked.begin(), model->headersAsked.end(), 0u), 2);
}

TEST_F(TableViewTest, ReuseIdentifiersFactoriesAndInterfaceFiles)
{
    auto table = makeTable();
    // The form without an index path only hands out waiting cells and may give null. The form with
    // one makes a cell when none waits.
    EXPECT_EQ(table->dequeueReusableCell("row"), nullptr) << "nothing waits yet";
    auto made = table->dequeueReusableCell("row", {0, 0});
    EXPECT_NE(dynamic_cast<CountingCell*>(made.get()), nullptr);
    auto plain = table->dequeueReusableCell("unknown", {0, 0});
    ASSERT_NE(plain, nullptr) << "an unregistered identifier still gives a cell";
    EXPECT_EQ(plain->reuseIdentifier(), "unknown");

    int awoken = 0;
    class NibCell : public TableViewCell {
    public:
        using TableViewCell::TableViewCell;
        int* awoken = nullptr;
        // Follows a pointer that the factory below sets, so it relies on being called after the
        // factory has filled in the cell.
        void awakeFromNib() override { ++*awoken; }
    };
    Nib::registerNib("TestCell", [&](const std::any&) {
        auto cell = std::make_shared<NibCell>();
        cell->awoken = &awoken;
        // The plain view comes first on purpose: the table has to find the cell among the objects,
        // and loadLast() takes the last one.
        return std::vector<ViewPtr> {std::make_shared<View>(), cell};
    });
    table->registerNib("TestCell", "nibCell");
    auto fromNib = table->dequeueReusableCell("nibCell", {0, 0});
    EXPECT_NE(dynamic_cast<NibCell*>(fromNib.get()), nullptr);
    EXPECT_EQ(fromNib->reuseIdentifier(), "nibCell");
    EXPECT_EQ(awoken, 1);
    // Loads the objects again, which is why the count of awakenings is checked before it.
    EXPECT_NE(Nib::loadLast<NibCell>("TestCell"), nullptr);
    EXPECT_TRUE(Nib::loadNamed("NoSuchFile").empty());
}

TEST_F(TableViewTest, ReloadingASectionAsksOnlyForItsCells)
{
    model->rows = {3, 3};
    auto table = makeTable(TableViewStyle::Grouped);
    table->layoutIfNeeded();
    // One cell from each section is kept. The first must still be the same object after the
    // reload, and the second must have been given up.
    auto keep = table->cellForRowAtIndexPath({0, 1});
    auto before = table->cellForRowAtIndexPath({1, 1});
    model->rows = {3, 5};
    table->reloadSections({1, 7});
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(1), 5u);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), keep);
    EXPECT_EQ(std::static_pointer_cast<CountingCell>(table->cellForRowAtIndexPath({1, 4}))->shown, (IndexPath {1, 4}));
    // Allows two outcomes. If the old cell is back at the same row, it must have been prepared for
    // reuse once (1 + 0). If another cell stands there, the old one must not have been prepared at
    // all (0 + 1).
    EXPECT_EQ(std::static_pointer_cast<CountingCell>(before)->reuses + (table->cellForRowAtIndexPath({1, 1}) == before ? 0 : 1), 1)
        << "the reloaded section's cell went through reuse";
}

TEST_F(TableViewTest, ScrollingToARow)
{
    auto table = makeTable();
    struct Case {
        IndexPath row;
        TableViewScrollPosition position;
        double expect;
    };
    // Row 100 covers 4400 to 4444. Middle puts its centre, 4422, at half the view's height: 4422 -
    // 333.5 = 4088.5. Bottom aligns its end with the view's: 4444 - 667 = 3777.
    const Case cases[] = {
        {{0, 100}, TableViewScrollPosition::Top, 4400},
        {{0, 100}, TableViewScrollPosition::Middle, 4400 + 22 - 333.5},
        {{0, 100}, TableViewScrollPosition::Bottom, 4444 - 667},
        {{0, 0}, TableViewScrollPosition::Top, 0},
        {{0, 9999}, TableViewScrollPosition::Top, 440000 - 667}, // clamped to the end
    };
    for (auto& c : cases) {
        table->scrollToRowAtIndexPath(c.row, c.position, false);
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.expect) << c.row.description();
    }
    // Row 10000 is one past the last, and section 3 does not exist. Both calls must leave the
    // offset of the last case in place.
    table->scrollToRowAtIndexPath({0, 10000}, TableViewScrollPosition::Top, false);
    table->scrollToRowAtIndexPath({3, 0}, TableViewScrollPosition::Top, false);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 440000 - 667) << "rows that do not exist are ignored";
    table->scrollToRowAtIndexPath({0, 50}, TableViewScrollPosition::Top, true);
    RunLoop::main().advance(1);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 2200);
}

TEST_F(TableViewTest, TapsSelectRowsAndDragsDoNot)
{
    auto table = makeTable();
    table->layoutIfNeeded();
    // The table sits at the window's origin and is not scrolled, so y = 108 falls into row 2,
    // which covers 88 to 132. The next tap, at 196, falls into row 4.
    driver::tapAt({100, 44 * 2 + 20});
    EXPECT_EQ(model->events, (std::vector<std::string> {"select [0,2]"}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    driver::tapAt({100, 44 * 4 + 20});
    // The old row is reported as deselected before the new one is reported as selected.
    EXPECT_EQ(model->events, (std::vector<std::string> {"select [0,2]", "deselect [0,2]", "select [0,4]"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath {0, 4}));

    model->events.clear();
    driver::drag({100, 400}, {100, 300}, 0.5, 10);
    EXPECT_TRUE(model->events.empty()) << "a drag selects nothing";
    // A quick flick, then a tap that only catches the moving list.
    driver::drag({100, 600}, {100, 300}, 0.1, 5);
    RunLoop::main().advance(0.1);
    // If the list had already stopped, the next tap would be an ordinary one and would select a
    // row, so the test ends here in that case.
    ASSERT_TRUE(table->isDecelerating());
    driver::tapAt({100, 300});
    EXPECT_TRUE(model->events.empty()) << "the tap that stops the scrolling selects nothing";
    EXPECT_FALSE(table->isDecelerating());

    table->setAllowsMultipleSelection(true);
    // The list stopped at an offset the test does not know. The row under the finger is therefore
    // looked up from the window point, where nullptr stands for the window.
    auto row = table->indexPathForRowAtPoint(table->convertPointFrom({100, 300}, nullptr));
    ASSERT_TRUE(row);
    driver::tapAt({100, 300});
    driver::tapAt({100, 300});
    // With multiple selection the second tap on a row takes it back, and nothing is reported about
    // row 4, which was selected earlier.
    EXPECT_EQ(model->events, (std::vector<std::string> {"select " + row->description(), "deselect " + row->description()}));

    table->selectRowAtIndexPath(IndexPath {0, 1}, false, TableViewScrollPosition::None);
    table->deselectRowAtIndexPath({0, 1}, false);
    EXPECT_EQ(model->events.size(), 2u) << "selection from code tells the delegate nothing";
}

TEST_F(TableViewTest, ATableTurnedAQuarterTurnPagesSideways)
{
    // The viewer's pager: made H x W, turned by -pi/2, placed at the top-left corner.
    const double W = 375, H = 483;
    model->rows = {5};
    // A row is as tall as the unturned table, so one page holds one row.
    model->height = W;
    model->headerHeight = 0.1;
    model->footerHeight = 0.1;
    auto table = makeTable(TableViewStyle::Plain, {0, 0, H, W});
    table->setTransform(AffineTransform::rotation(-std::numbers::pi / 2));
    // Set after the turn, because the turn swaps the sides of the frame and so moves its corner.
    table->setOrigin({0, 0});
    table->setPagingEnabled(true);
    EXPECT_EQ(table->frame(), (Rect {0, 0, W, H}));
    table->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(table->contentSize().height, 5 * W + 0.2);
    EXPECT_EQ(table->indexPathsForVisibleRows(), (std::vector<IndexPath> {{0, 0}}));

    // A swipe to the left brings the next picture in from the right.
    driver::drag({300, 200}, {150, 200}, 0.1, 5);
    RunLoop::main().advance(2);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, W);
    // Row 1 now covers the screen (after the 0.1-point section header): its cell, turned
    // back, stands upright over it.
    auto cell = table->cellForRowAtIndexPath({0, 1});
    // Cancels the table's quarter turn. It comes before setFrame(), so that the frame, H wide and
    // W tall, gives the turned cell bounds that are W wide.
    cell->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    cell->setFrame(table->rectForRowAtIndexPath({0, 1}));
    Rect onScreen = cell->convertRectTo(cell->bounds(), nullptr);
    // Row 1 starts at 0.1 + 375 in the content and the offset is 375, which leaves the 0.1 of the
    // section header.
    EXPECT_NEAR(onScreen.x(), 0.1, 1e-6);
    EXPECT_NEAR(onScreen.width(), W, 1e-6);
    EXPECT_NEAR(onScreen.height(), H, 1e-6);
    EXPECT_NEAR(cell->bounds().width(), W, 1e-6);
}

TEST(TableViewCell, TheSelectedBackgroundStaysHiddenWhenTheCellShowsNoSelection)
{
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    auto first = std::make_shared<View>();
    cell->setSelectedBackgroundView(first);
    EXPECT_TRUE(first->isHidden());
    cell->setSelected(true, false);
    EXPECT_FALSE(first->isHidden());

    // Turning the selection style off while selected hides what is already shown...
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    EXPECT_TRUE(first->isHidden());
    // ...and a background given afterwards does not show either.
    auto second = std::make_shared<View>();
    cell->setSelectedBackgroundView(second);
    EXPECT_TRUE(second->isHidden());
    // Replacing the background also takes the old view out of the cell.
    EXPECT_EQ(first->superview(), nullptr);

    // The cell is still selected, so allowing the style again shows the second background without
    // another setSelected().
    cell->setSelectionStyle(TableViewCellSelectionStyle::Default);
    EXPECT_FALSE(second->isHidden());
    cell->prepareForReuse();
    EXPECT_TRUE(second->isHidden());
}

// Insertions inside one batch are applied together at its end: the rows on screen keep their
// cells at their new places, the new rows fade in, and cells that leave are reported with the
// row they showed.
TEST_F(TableViewTest, BatchedInsertionsFadeInAndLeavingCellsAreReported)
{
    model->rows = {5};
    auto table = makeTable(TableViewStyle::Plain, {0, 0, 375, 132}); // three rows in view
    table->reloadData();
    table->layoutIfNeeded();
    auto second = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(second);

    // The model's new count has to match by the end of the batch: 5 old rows plus 2 inserted make
    // 7.
    model->rows = {7};
    table->beginUpdates();
    table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
    // With new rows at 0 and 3, the old rows 0 and 1 end up at 1 and 2, and the remaining three at
    // 4 to 6.
    table->insertRowsAtIndexPaths({{0, 3}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->numberOfRowsInSection(0), 5u) << "nothing changes before the batch ends";
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 7u);
    EXPECT_EQ(table->contentSize().height, 7 * 44);
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), second) << "the old second row moved down by one";
    auto fresh = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(ViewAnimation::hasActiveAnimations()) << "the new row fades in";
    // The clock has not moved since the batch ended, so the fade is still at its start. The
    // presentation gives the value shown at that time.
    EXPECT_LT(fresh->presentation(Clock::now()).alpha, 0.5);
    RunLoop::main().advance(TableView::rowAnimationDuration + 0.05);
    EXPECT_EQ(fresh->presentation(Clock::now()).alpha, 1);

    // The insertion may have pushed old rows out of view and logged them, so the list is emptied
    // first.
    model->ended.clear();
    // The view now covers 100 to 232, which is rows 2 to 5. Rows 0 and 1 end at 44 and 88 and
    // leave it, and the reload below then reports the four cells that remained.
    table->setContentOffset({0, 100});
    table->layoutIfNeeded();
    EXPECT_EQ(model->ended, (std::vector<std::string> {"[0,0]", "[0,1]"}));
    model->ended.clear();
    table->reloadData();
    EXPECT_EQ(model->ended.size(), 4u) << "a reload reports every cell it takes away";
}

} // namespace
