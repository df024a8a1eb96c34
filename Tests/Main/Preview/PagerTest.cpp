#include "Main/Preview/PreviewFixture.h"

#include <cmath>

using namespace mirel;
using namespace mirel::test;

namespace {

std::shared_ptr<HorizontalTableViewCell> shownPage(PreviewViewController& v)
{
    auto cells = v.horizontalTableView->visibleCells();
    for (auto& c : cells) {
        auto ip = v.horizontalTableView->indexPathForCell(*c);
        if (ip && ip->row == v.horizontalTableView->currentPage())
            return std::dynamic_pointer_cast<HorizontalTableViewCell>(c);
    }
    return nullptr;
}

} // namespace

using PagerTest = PreviewFixture;

// Small pictures are doubled, larger ones bounded to 241 on their longer side.
TEST(PagerSizingTest, DisplaySizes)
{
    struct Case {
        double w, h, dw, dh;
    } cases[] = {
        {60, 40, 120, 80},
        {500, 250, 241, 120.5},
        {120, 121, 241.0 * 120 / 121, 241},
        {120, 120, 240, 240},
        {0, 50, 0, 0}, // no width: nothing to show, and no division by zero
    };
    for (const auto& c : cases) {
        auto s = HorizontalTableViewCell::displaySize({c.w, c.h});
        EXPECT_NEAR(s.width, c.dw, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(s.height, c.dh, 1e-9) << c.w << "x" << c.h;
    }
}

// The pager covers the picture area on screen; its offset along the rows is 0 on the first page
// and one screen width per page to the right; the first page shown is `index`, clamped.
TEST_F(PagerTest, GeometryAndFirstPage)
{
    for (std::size_t index : {std::size_t(2), std::size_t(40)}) {
        auto ids = seedFeed(5);
        auto v = open([&](PreviewViewController& p) {
            p.isFromPicArray = true;
            p.dataList = feedRows(ids, 0, 5);
            p.index = index;
        });
        auto& pager = *v->horizontalTableView;
        kit::Rect f = pager.frame();
        EXPECT_NEAR(f.minX(), 0, 1e-6);
        EXPECT_NEAR(f.minY(), 0, 1e-6);
        EXPECT_NEAR(f.width(), 375, 1e-6);
        EXPECT_NEAR(f.height(), 667 - 184, 1e-6);
        EXPECT_NEAR(pager.contentSize().height, 5 * 375 + 0.2, 1e-6);
        std::size_t expected = std::min<std::size_t>(index, 4);
        EXPECT_EQ(v->currentIndex(), expected);
        EXPECT_NEAR(pager.contentOffset().y, expected * 375.0, 1e-6);
    }
}

// Two fingers zoom up to four times the first size; a double tap brings the page back at once.
TEST_F(PagerTest, ZoomIsCappedAndDoubleTapRestores)
{
    auto ids = seedFeed(1);
    cachePicture("feed/0.png", picture(100, 100));
    auto v = open([&](PreviewViewController& p) {
        p.isFromPicArray = true;
        p.dataList = feedRows(ids, 0, 1);
    });
    auto page = shownPage(*v);
    ASSERT_TRUE(page);
    auto& zoom = *page->previewScrollView();
    EXPECT_EQ(zoom.maximumZoomScale(), HorizontalTableViewCell::maxZoom);
    kit::driver::pinch(*page->previewImgView(), 12);
    kit::RunLoop::main().advance(1);
    EXPECT_GT(zoom.zoomScale(), 1.5);
    EXPECT_LE(zoom.zoomScale(), 4.0 + 1e-9);
    kit::driver::tap(*page->previewImgView());
    kit::driver::tap(*page->previewImgView());
    kit::RunLoop::main().advance(0.5);
    EXPECT_EQ(zoom.zoomScale(), 1.0);
}

// A page of the new-pictures feed loads only from the picture host: a text that does not begin
// with its base is a path on it, so a crafted address cannot send the app to another host. A
// thread's page loads its picture from the address the thread's row loaded it from.
TEST_F(PagerTest, PagesLoadFeedPicturesFromThePictureHostAndThreadPicturesAsTheirRows)
{
    std::string base = picBaseURL();
    struct Case {
        bool feed;
        std::string given, loaded;
    } cases[] = {
        {true, "a/b.png", base + "a/b.png"},
        {true, base + "a/b.png", base + "a/b.png"},
        {true, "http://elsewhere.example/x.png?" + base, base + "http://elsewhere.example/x.png?" + base},
        {true, "", ""},
        {false, "a/b.png", base + "a/b.png"},
        {false, "https://elsewhere.example/x.png", "https://elsewhere.example/x.png"},
        {false, "file:///etc/passwd", ""},
        {false, "", ""},
    };
    for (const auto& c : cases) {
        PreviewRow row = std::make_shared<DuelDetailComListModel>();
        if (c.feed) {
            auto item = std::make_shared<NewPictureModel>();
            item->url = c.given;
            row = item;
        } else {
            std::get<std::shared_ptr<DuelDetailComListModel>>(row)->emotionString = c.given;
            EXPECT_EQ(PreviewRows::shownAddress(row), c.loaded) << c.given;
        }
        EXPECT_EQ(PreviewRows::loadAddress(row), c.loaded) << c.given;
    }
}
