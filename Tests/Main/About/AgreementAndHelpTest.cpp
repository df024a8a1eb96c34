/*
 * Walks through the agreement pages and the help pager on a real navigation stack. The agreement
 * tests push the declaration page over a plain root, open documents from its rows and check text,
 * look and titles; some point the pages at a folder of their own, which must happen before a page
 * loads. The help test switches between two guides with the segment and compares picture offset,
 * dots and opened URLs.
 */
#include "Main/About/AboutFixture.h"

#include "Kit/Core/Files.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Main/About/HelperGuideView.h"
#include "Main/About/RegisterProtocolViewController.h"
#include "Main/About/UserHelperController.h"
#include "Main/About/UserProtocolAndDeclarationController.h"
#include "Main/Widgets/CSSegment.h"

using namespace mirel;
using namespace mirel::test;

namespace {

// The titles standing on the bar now, shown or not.
std::vector<std::string> barLabels(kit::NavigationBar& bar)
{
    std::vector<std::string> out;
    for (auto& v : bar.subviews()) {
        // The bar's own title view is skipped by identity, leaving the labels that pages have
        // added. Hidden ones are marked rather than dropped, so a label left behind invisibly
        // still fails a comparison.
        if (auto* label = dynamic_cast<kit::Label*>(v.get()); label && label != bar.titleView().get())
            out.push_back(label->text() + (label->isHidden() ? " (hidden)" : ""));
    }
    return out;
}

} // namespace

class AgreementPagesTest : public AboutFixture {
protected:
    void SetUp() override
    {
        AboutFixture::SetUp();
        // A plain page lies underneath so that the declaration page can itself be popped, which
        // shows whether it takes its title off the bar.
        root = std::make_shared<BaseViewController>();
        makeStack(root);
        declaration = std::make_shared<UserProtocolAndDeclarationController>();
        nav->pushViewController(declaration, true);
        advance(1);
        settle();
    }
    void TearDown() override
    {
        // The folder is static state and would carry over to later tests. Clearing it here also
        // covers a test that stopped at a failed assertion.
        AgreementDocumentController::setDocumentsFolderForTesting(std::nullopt);
        AboutFixture::TearDown();
    }

    std::shared_ptr<BaseViewController> root;
    std::shared_ptr<UserProtocolAndDeclarationController> declaration;
};

// Each document page shows its title on the bar while it shows, and its document's text with the
// document's bold and sizes; no title label is left on the bar once a page has gone.
TEST_F(AgreementPagesTest, EachDocumentShowsItsTextUnderItsOwnTitle)
{
    auto& bar = nav->navigationBar();
    EXPECT_EQ(barLabels(bar), std::vector<std::string> {"协议及声明"});
    struct Case {
        std::size_t row;
        const char* title;
        const char* starts;
    } cases[] = {{0, "软件许可及服务协议", "Mirelka软件许可及服务协议\n"}, {1, "知识产权声明", "Mirelka知识产权声明\n"}};
    for (const auto& c : cases) {
        tapRow(*declaration->ourInfoTableView(), c.row);
        auto page = top<AgreementDocumentController>();
        ASSERT_TRUE(page) << c.title;
        EXPECT_EQ(barLabels(bar), std::vector<std::string> {c.title});
        auto text = page->documentLabel()->attributedText();
        ASSERT_TRUE(text) << c.title;
        EXPECT_TRUE(text->string().starts_with(c.starts)) << c.title;
        EXPECT_EQ(text->attributesAt(0).font, kit::Font::boldSystem(18)) << c.title;
        // The first character stands for the heading and the last but one for the body, so the two
        // checks show that bold and size change within the text.
        EXPECT_EQ(text->attributesAt(text->length() - 2).font, kit::Font::system(15)) << c.title;
        EXPECT_GT(page->scrollView()->contentSize().height, page->scrollView()->bounds().height()) << "the whole text scrolls";
        std::weak_ptr<AgreementDocumentController> gone = page;
        // The test's own reference has to go before the pop; otherwise the page would stay alive
        // and the expiry check below would fail however well the stack let go of it.
        page.reset();
        back();
        EXPECT_TRUE(gone.expired());
        EXPECT_EQ(barLabels(bar), std::vector<std::string> {"协议及声明"});
    }
    back();
    EXPECT_TRUE(barLabels(bar).empty());
}

TEST_F(AgreementPagesTest, TheNoticeSetsTheHeaderAndTheRowsAreCentred)
{
    auto header = declaration->ourInfoTableView()->tableHeaderView();
    EXPECT_DOUBLE_EQ(header->height() - declaration->noticeLabel()->bottom(), 45) << "the rows start 45 points under the notice";
    EXPECT_GT(declaration->noticeLabel()->height(), 15) << "the notice wraps";
    auto cell = declaration->ourInfoTableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(1, 0));
    ASSERT_TRUE(cell);
    std::shared_ptr<kit::Label> label;
    std::shared_ptr<kit::ImageView> arrow;
    for (auto& v : cell->contentView()->subviews()) {
        // The parts are found by type, and the arrow also by its width of 8, which tells it from
        // other image views in the cell.
        if (auto l = std::dynamic_pointer_cast<kit::Label>(v))
            label = l;
        else if (auto a = std::dynamic_pointer_cast<kit::ImageView>(v); a && a->width() == 8)
            arrow = a;
    }
    ASSERT_TRUE(label && arrow);
    EXPECT_EQ(label->text(), "知识产权声明");
    // The label alone is centred, at left + width / 2; the arrow hangs 10 points after it and does
    // not shift the text.
    EXPECT_NEAR(label->left() + label->width() / 2, declaration->view()->width() / 2, 0.01);
    EXPECT_DOUBLE_EQ(arrow->left(), label->right() + 10);
}

// A document the reader refuses still shows its words, plainly; a missing one leaves the page
// empty.
TEST_F(AgreementPagesTest, ADamagedDocumentShowsPlainTextAndAMissingOneNothing)
{
    auto folder = home.path() / "docs";
    ASSERT_TRUE(kit::writeFileAtomically(folder / "UserProcotol.rtf", "{\\rtf1 {\\b 协议}\\par \\i \\u27426?\\u-28722? \\par"));
    AgreementDocumentController::setDocumentsFolderForTesting(folder);

    tapRow(*declaration->ourInfoTableView(), 0);
    auto damaged = top<RegisterProtocolViewController>();
    ASSERT_TRUE(damaged);
    auto text = damaged->documentLabel()->attributedText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "协议\n欢迎 \n");
    // The source asks for bold and italic, so a single run shows that the fallback kept the words
    // and dropped the formatting.
    ASSERT_EQ(text->runs().size(), 1u) << "no look from a document that was not understood";
    EXPECT_EQ(text->attributesAt(0).font, kit::Font::system(15));
    back();

    // The folder holds just the first document, which makes this one the missing case.
    tapRow(*declaration->ourInfoTableView(), 1);
    auto missing = top<IntellectualPropertyRightsController>();
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->documentLabel()->attributedText());
    EXPECT_EQ(missing->documentLabel()->text(), "");
}

// A document larger than the page reads as it loads (up to the reader's limit) is read on a
// worker: the page loads without it and shows it whole, with its look, when it arrives. The
// app's own few pages show at once.
TEST_F(AgreementPagesTest, ALargeDocumentIsReadOffTheMainThread)
{
    auto folder = home.path() / "docs";
    std::string rtf = "{\\rtf1{\\colortbl ;\\red200\\green0\\blue0;}{\\b \\u21327?\\u35758?}\\par ";
    // Twice the in-place limit puts the file clearly on the worker's side. Each round adds a bold
    // a, a plain b and a coloured c, so the text repeats "abc" and gains three runs a round, which
    // is what lifts the run count over 1000.
    while (rtf.size() < 2 * AgreementDocumentController::readInPlaceBytes)
        rtf += "\\b a\\b0 b{\\cf1 c}";
    rtf += "\\par end}";
    ASSERT_TRUE(kit::writeFileAtomically(folder / "UserProcotol.rtf", rtf));
    AgreementDocumentController::setDocumentsFolderForTesting(folder);

    auto page = std::make_shared<RegisterProtocolViewController>();
    page->view();
    // The main loop has not run since the page loaded, so an answer from a worker cannot have been
    // delivered yet.
    EXPECT_FALSE(page->documentRead()) << "read on the main thread as the page loaded";
    EXPECT_FALSE(page->documentLabel()->attributedText());
    // Running the loop lets the worker's answer in; the 30 bounds the wait so that a lost answer
    // fails the test instead of hanging it.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return page->documentRead(); }, 30));
    auto text = page->documentLabel()->attributedText();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->string().starts_with("协议\nabc")) << text->string().substr(0, 20);
    EXPECT_TRUE(text->string().ends_with("c\nend"));
    EXPECT_GT(text->runs().size(), 1000u) << "read with its look, not as plain text";
    EXPECT_GT(page->scrollView()->contentSize().height, page->scrollView()->bounds().height());

    // Without this the next page would load the large file again and not the app's own document.
    AgreementDocumentController::setDocumentsFolderForTesting(std::nullopt);
    auto own = std::make_shared<RegisterProtocolViewController>();
    own->view();
    EXPECT_TRUE(own->documentRead()) << "the app's own document shows as the page loads";
    ASSERT_TRUE(own->documentLabel()->attributedText());
}

class HelpPageTest : public AboutFixture {
protected:
    void SetUp() override
    {
        AboutFixture::SetUp();
        // These ids end up in the URLs the two buttons open. The base TearDown puts the settings
        // back to their defaults.
        AppConfig::shared().weChatAppId = "wx0000000000000000";
        AppConfig::shared().qqAppId = "100000000";
        help = std::make_shared<UserHelperController>();
        makeStack(help);
    }

    void touchSegment(int index)
    {
        auto& segment = *help->mySegment();
        kit::Point centre = kit::driver::screenCenter(segment);
        // Aims at the middle of one of two equal halves: for a width of 200, index 0 gives x = 50
        // and index 1 gives 150. The x is taken from the screen's left edge, so the segment has to
        // start there.
        kit::driver::tapAt({segment.width() * (index + 0.5) / 2, centre.y});
        settle();
    }

    std::shared_ptr<UserHelperController> help;
};

// The pager opens on the WeChat guide, page 1 of 4; each guide keeps its page while the other
// shows; the dots follow the pictures and move them; the buttons open the two apps.
TEST_F(HelpPageTest, TwoGuidesPageWithTheirDotsAndOpenTheirApps)
{
    auto wechat = help->wechatHelperView();
    auto qq = help->qqHelperView();
    EXPECT_EQ(help->title(), "使用帮助");
    EXPECT_EQ(help->mySegment()->lastSelectedIndex(), 0);
    EXPECT_FALSE(wechat->isHidden());
    EXPECT_TRUE(qq->isHidden());
    EXPECT_EQ(wechat->pageControl()->numberOfPages(), 4);
    EXPECT_EQ(wechat->pageControl()->currentPage(), 0);
    EXPECT_EQ(wechat->loadImgViews().size(), 4u);
    EXPECT_FALSE(wechat->scrollView()->bounces());
    const double W = wechat->width();

    // A drag of two pages' worth comes to rest on a whole page; the dots show it.
    kit::Point centre = kit::driver::screenCenter(*wechat->scrollView());
    kit::driver::drag(centre, {centre.x - W * 0.7, centre.y}, 0.3);
    advance(2);
    settle();
    double offset = wechat->scrollView()->contentOffset().x;
    // No remainder means the pictures rest on a whole page. The checks after it tie the dot to
    // offset / W and require at least one page of movement, without fixing how far the drag
    // carries.
    EXPECT_DOUBLE_EQ(std::fmod(offset, W), 0.0) << offset;
    EXPECT_EQ(wechat->pageControl()->currentPage(), static_cast<int>(offset / W));
    EXPECT_GE(offset, W);

    // Set without animation, so the dots must follow at once, with no time advanced in between.
    wechat->scrollView()->setContentOffset({2 * W, 0});
    EXPECT_EQ(wechat->pageControl()->currentPage(), 2);
    touchSegment(1);
    EXPECT_TRUE(wechat->isHidden());
    EXPECT_FALSE(qq->isHidden());
    EXPECT_EQ(qq->pageControl()->currentPage(), 0);
    qq->pageControl()->setCurrentPage(3);
    // Setting the dot in code does not count on the pictures moving; the action is called by hand,
    // as a touch on the dots would, and the second that follows lets the scroll finish.
    qq->pageControlAction();
    advance(1);
    EXPECT_DOUBLE_EQ(qq->scrollView()->contentOffset().x, 3 * W);
    EXPECT_EQ(qq->pageControl()->currentPage(), 3);
    touchSegment(0);
    EXPECT_FALSE(wechat->isHidden());
    EXPECT_EQ(wechat->pageControl()->currentPage(), 2) << "kept its page";

    // Each button is tapped while its guide is the one showing, and the recorder keeps the order:
    // WeChat first, then QQ.
    ASSERT_TRUE(kit::driver::tap(*wechat->openButton()));
    EXPECT_DOUBLE_EQ(wechat->openButton()->top(), wechat->scrollView()->bottom() + 10);
    touchSegment(1);
    ASSERT_TRUE(kit::driver::tap(*qq->openButton()));
    EXPECT_EQ(opener->openedURLs(), (std::vector<std::string> {"weixin://wx0000000000000000", "mqq://tencent100000000"}));
}
