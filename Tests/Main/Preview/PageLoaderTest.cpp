#include "Main/Preview/PreviewFixture.h"
#include "Main/Preview/PreviewPageLoader.h"

using namespace mirel;
using namespace mirel::test;

namespace {

std::shared_ptr<NewPictureModel> feedItem(std::int64_t id, const std::string& url)
{
    auto m = std::make_shared<NewPictureModel>();
    m->picId = id;
    m->url = url;
    return m;
}

std::vector<std::int64_t> pictureIds(const PreviewList& rows)
{
    std::vector<std::int64_t> out;
    for (const auto& row : rows)
        out.push_back(std::get<std::shared_ptr<NewPictureModel>>(row)->picId);
    return out;
}

} // namespace

// The row functions: a feed page keeps only items with an address and takes the end marker as
// its cursor; rows already present, or twice in one page, are left out.
TEST(PreviewRowsTest, FeedPagesAndRowsAlreadyPresent)
{
    auto page = PreviewRows::feedPage(kit::Json::parse(
        R"({"rt": 1, "last_id": -1, "news": [{"id": 4, "url": "a.png"}, {"id": 5}, 7, {"id": 6, "url": ""}, {"id": 8, "url": "b.png"}]})"));
    EXPECT_EQ(pictureIds(page.rows), (std::vector<std::int64_t> {4, 8}));
    EXPECT_EQ(page.cursor, -1);
    EXPECT_EQ(PreviewRows::feedPage(kit::Json::parse(R"({"news": [{"id": 4, "url": "a.png"}], "last_id": 99})")).cursor, 4)
        << "a positive marker is not the cursor: the last item is";
    EXPECT_TRUE(PreviewRows::feedPage(kit::Json::parse(R"({"news": "none"})")).rows.empty());

    PreviewList present {feedItem(1, "x.png"), feedItem(2, "y.png")};
    PreviewList fresh {feedItem(2, "y.png"), feedItem(3, "z.png"), feedItem(3, "z.png"), feedItem(4, "w.png")};
    EXPECT_EQ(pictureIds(PreviewRows::absentFrom(present, fresh)), (std::vector<std::int64_t> {3, 4}));
}

// The viewer's rows are copies: letting a copy's picture go leaves the original's.
TEST(PreviewRowsTest, OwnCopiesLeaveTheOriginalsPictures)
{
    auto local = std::make_shared<LocalSaveModelPicModel>();
    local->imageName = local->imageUrl = "K.png";
    local->img = kit::Image::make(kit::Bitmap::make(2, 2), 1);
    PreviewList original {local};
    PreviewList copies = PreviewRows::ownCopies(original);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(PreviewRows::identity(copies[0]), "K.png");
    EXPECT_EQ(PreviewRows::image(copies[0]), local->img);
    PreviewRows::setImage(copies[0], nullptr);
    EXPECT_TRUE(local->img);
}

// The loader on its own, against the server: it hands each page on with where it goes and
// keeps the cursor; one further page at a time.
class PageLoaderTest : public PreviewFixture {
protected:
    struct Handed {
        std::vector<std::pair<PreviewPageLoader::Placement, std::size_t>> pages;
        std::vector<std::string> messages;
    };

    std::shared_ptr<PreviewPageLoader> loader(PreviewPageLoader::Origin origin, std::int64_t lastId, Handed& handed)
    {
        auto made = std::make_shared<PreviewPageLoader>(origin, lastId);
        made->onRows = [&handed](PreviewPageLoader::Placement placement, PreviewList rows) { handed.pages.emplace_back(placement, rows.size()); };
        made->onMessage = [&handed](const std::string& text) { handed.messages.push_back(text); };
        return made;
    }

    void waitFor(const PreviewPageLoader& pages)
    {
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !pages.load().isLoading(); }, 10));
    }
};

TEST_F(PageLoaderTest, FeedPagesAndTheirEnd)
{
    auto feed = seedFeed(35); // pages of 30, newest first
    Handed handed;
    PreviewPageLoader::Origin origin;
    origin.source = PreviewPageLoader::Source::Feed;
    auto pages = loader(origin, feed[34], handed);
    server.clearRequests();
    pages->pullPastLast();
    pages->pullPastLast(); // one further page at a time
    EXPECT_TRUE(pages->load().isLoading());
    waitFor(*pages);
    EXPECT_EQ(pageRequests().size(), 1u);
    ASSERT_EQ(handed.pages.size(), 1u);
    EXPECT_EQ(handed.pages[0], std::make_pair(PreviewPageLoader::Placement::Append, std::size_t(30)));
    EXPECT_EQ(pages->lastId(), feed[4]);

    pages->pullPastLast();
    waitFor(*pages);
    EXPECT_EQ(handed.pages.back(), std::make_pair(PreviewPageLoader::Placement::Append, std::size_t(4)));
    EXPECT_EQ(pages->lastId(), -1);
    pages->pullPastLast();
    EXPECT_FALSE(pages->load().isLoading());
    EXPECT_EQ(handed.messages, (std::vector<std::string> {PreviewPageLoader::noNewerText}));

    pages->pullPastFirst();
    waitFor(*pages);
    EXPECT_EQ(handed.pages.back(), std::make_pair(PreviewPageLoader::Placement::Replace, std::size_t(30)));
}

// A duel thread newest first: its older pictures come in front, and a pull past the last picture
// starts over; a local list asks for nothing.
TEST_F(PageLoaderTest, DuelOrderAndLocalLists)
{
    std::int64_t thread = seedThread(1, 25);
    Handed handed;
    PreviewPageLoader::Origin origin;
    origin.postListId = thread;
    origin.themeId = themeId;
    origin.turn = true;
    auto pages = loader(origin, 0, handed);
    pages->pullPastLast();
    waitFor(*pages);
    ASSERT_EQ(handed.pages.size(), 1u);
    EXPECT_EQ(handed.pages[0].first, PreviewPageLoader::Placement::Replace);
    EXPECT_GT(pages->lastId(), 0);
    pages->pullPastFirst();
    waitFor(*pages);
    ASSERT_EQ(handed.pages.size(), 2u);
    EXPECT_EQ(handed.pages[1].first, PreviewPageLoader::Placement::Front);
    EXPECT_EQ(handed.pages[0].second + handed.pages[1].second, 25u);

    origin.source = PreviewPageLoader::Source::Local;
    auto local = loader(origin, 0, handed);
    server.clearRequests();
    local->pullPastFirst();
    local->pullPastLast();
    EXPECT_FALSE(local->load().isLoading());
    settle();
    EXPECT_TRUE(pageRequests().empty());
}
