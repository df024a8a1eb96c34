/*
 * Checks the category requests from both ends: the method, path, query and ticket that reach the
 * test server, and the models and raw reply that the callbacks receive. A test sends, waits on a
 * call counter captured by reference, and then compares what the callback stored. ReplyReader
 * reads the ReplyResult handed over beside the models, so error states and cursors can be examined
 * too. One test expects the opposite, that neither a request nor a callback happens.
 */
#include "Main/Network/CategoryRequestNetwork.h"
#include "Main/Network/ReplyReader.h"
#include "WrapperFixture.h"

using namespace mirel;

namespace {

class CategoryRequestNetworkTest : public test::WrapperFixture {};

TEST_F(CategoryRequestNetworkTest, SendsEachRequestAsItsServerExpects)
{
    int calls = 0;
    auto list = [&calls](const auto&, const ReplyResult&) { ++calls; };
    // Some arguments are picked to expose lost digits: 4294967297 is 2^32 + 1 and would become 1
    // in 32 bits, and 9007199254740993 is 2^53 + 1, which a double cannot hold. In the animation
    // cases the first argument selects the route, 0 for latest and 1 for popular. A last id of 0
    // leaves the query empty there, while 77 and -5 are both sent.
    struct Case {
        std::function<void()> send;
        const char* method;
        const char* path;
        const char* query;
    } cases[] = {
        {[&] { CategoryRequestNetwork::categoryGetRequestNetworkWithBlock(list); }, "GET", "/api/template/cls/", ""},
        {[&] { CategoryRequestNetwork::categoryGetRequestNetworkWithTemplateId(4294967297, [&](auto&, auto&, auto&) { ++calls; }); },
            "GET", "/api/template/label/4294967297/home", ""},
        {[&] { CategoryRequestNetwork::categoryGetDetailRequestNetworkWithTemplateId(101, 2, 1, list); },
            "GET", "/api/template/label/101/content", "page=2&seq=1"},
        {[&] { CategoryRequestNetwork::categoryGetDetailFilterRequestNetworkWithTemplateId(101, 9007199254740993, 0, 0, list); },
            "GET", "/api/template/label/101/home/9007199254740993", "page=0&seq=0"},
        {[&] { CategoryRequestNetwork::categoryGetHotRequestNetworkWithSequenceNum(1, list); }, "GET", "/api/template/hot/list/", "cls=1"},
        {[&] { CategoryRequestNetwork::categoryGetNewRequestNetworkWithBlock(list); }, "GET", "/api/template/news/list/", ""},
        {[&] { CategoryRequestNetwork::categoryPostTemplateClickRequestNetworkWithTemplateId(1001, [&](bool, auto&) { ++calls; }); },
            "POST", "/api/template/click", ""},
        {[&] { CategoryRequestNetwork::categoryGetDynamicRequestNetworkWithSequenceNum(0, 0, list); }, "GET", "/api/template/animation/latest", ""},
        {[&] { CategoryRequestNetwork::categoryGetDynamicRequestNetworkWithSequenceNum(1, 77, list); },
            "GET", "/api/template/animation/popular", "last_id=77"},
        {[&] { CategoryRequestNetwork::categoryGetDynamicRequestNetworkWithSequenceNum(1, -5, list); },
            "GET", "/api/template/animation/popular", "last_id=-5"},
    };
    for (auto& c : cases) {
        auto sent = sentBy(c.send, calls);
        EXPECT_EQ(sent.method, c.method) << c.path;
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(sent.query, c.query) << c.path;
        EXPECT_EQ(sent.header("ticket"), ticket) << c.path;
    }
    // The loop compares no body, so the click is sent once more for that. The counter goes back to
    // zero first, because the loop's callbacks add to the same variable.
    calls = 0;
    CategoryRequestNetwork::categoryPostTemplateClickRequestNetworkWithTemplateId(1001, [&](bool, auto&) { ++calls; });
    waitForOneCall(calls);
    EXPECT_EQ(onlyRequest().body, "template_id=1001");
}

// Each step feeds the next: a category supplies a tag, the tag's id asks for the label's home, and
// the home's templates are compared with page 0 of the label's content. ASSERT guards the lines
// that a later dereference or front() relies on, as it leaves the test on failure.
TEST_F(CategoryRequestNetworkTest, BuildsModelsFromTheServersCatalogue)
{
    int calls = 0;
    std::optional<ModelList<CategoryPageModel>> categories;
    CategoryRequestNetwork::categoryGetRequestNetworkWithBlock([&](const auto& list, const ReplyResult& result) {
        ++calls;
        categories = list;
        EXPECT_TRUE(ReplyReader::isSuccess(result));
    });
    waitForOneCall(calls);
    ASSERT_TRUE(categories);
    ASSERT_FALSE(categories->empty());
    ASSERT_FALSE(categories->front()->tagListArr.empty());
    std::int64_t label = categories->front()->tagListArr.front()->templateId;

    calls = 0;
    std::optional<ModelList<CategoryTopModel>> filters;
    std::optional<ModelList<TemplateModel>> first;
    CategoryRequestNetwork::categoryGetRequestNetworkWithTemplateId(label, [&](const auto& f, const auto& templates, const ReplyResult&) {
        ++calls;
        filters = f;
        first = templates; // the label's home lists its filters and its first page, most used first
    });
    waitForOneCall(calls);
    ASSERT_TRUE(filters);
    EXPECT_FALSE(filters->empty());

    calls = 0;
    std::optional<ModelList<TemplateModel>> page;
    CategoryRequestNetwork::categoryGetDetailRequestNetworkWithTemplateId(label, 0, 0, [&](const auto& list, const ReplyResult&) {
        ++calls;
        page = list;
    });
    waitForOneCall(calls);
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->empty());
    ASSERT_TRUE(first);
    // Equal sizes must be settled first, because the loop below indexes both lists by the size of
    // one.
    ASSERT_EQ(first->size(), page->size());
    for (std::size_t i = 0; i < page->size(); ++i)
        EXPECT_EQ((*first)[i]->templateId, (*page)[i]->templateId);
    for (auto& t : *page) {
        EXPECT_GT(t->templateId, 0);
        EXPECT_FALSE(t->pic.empty());
        ASSERT_TRUE(t->position.is_array());
        EXPECT_EQ(t->position.size(), 4u);
    }

    calls = 0;
    std::optional<ModelList<CategoryHotModel>> animated;
    std::int64_t next = 0;
    CategoryRequestNetwork::categoryGetDynamicRequestNetworkWithSequenceNum(1, 0, [&](const auto& list, const ReplyResult& result) {
        ++calls;
        animated = list;
        next = ReplyReader::lastId(ReplyReader::replyOf(result));
    });
    waitForOneCall(calls);
    ASSERT_TRUE(animated);
    ASSERT_FALSE(animated->empty());
    EXPECT_TRUE(animated->front()->is_gif);
    // The reply's cursor is the id of the page's last entry.
    EXPECT_EQ(next, animated->back()->templateId);
}

TEST_F(CategoryRequestNetworkTest, FailuresGiveAbsentListsAndOneCallback)
{
    const std::string path = "/api/template/hot/list/";
    auto cases = failureCases();
    // Both additions count as success, as rt is 1: an absent list and an object in place of the
    // array each give a present but empty list, not an absent one.
    cases.push_back({"success without the list", R"({"rt": 1})", true});
    cases.push_back({"list of the wrong kind", R"({"rt": 1, "templates": {"id": 1}})", true});
    for (auto& c : cases) {
        serve(path, c);
        int calls = 0;
        std::optional<ModelList<CategoryHotModel>> list;
        ReplyResult result;
        CategoryRequestNetwork::categoryGetHotRequestNetworkWithSequenceNum(0, [&](const auto& l, const ReplyResult& r) {
            ++calls;
            list = l;
            result = r;
        });
        waitForOneCall(calls);
        EXPECT_EQ(list.has_value(), c.success) << c.name;
        if (c.success) {
            EXPECT_TRUE(list->empty()) << c.name;
        }
        // Null is tested first, since std::string cannot be built from it. A failure that does
        // carry a body gives no list, yet isError is expected to be false for it.
        bool expectError = !c.body || std::string(c.body).empty();
        EXPECT_EQ(ReplyReader::isError(result), expectError) << c.name;
        server.clearRequests();
    }
}

// The flag stays false for rt 0, 1 and 7 alike, so a caller learns the outcome from the reply,
// which arrives with its contents unchanged.
TEST_F(CategoryRequestNetworkTest, ClickReportHandsOnEveryReply)
{
    for (const char* body : {R"({"rt": 0, "message": "x"})", R"({"rt": 1})", R"({"rt": 7})"}) {
        answer("/api/template/click", body);
        int calls = 0;
        ReplyResult result;
        CategoryRequestNetwork::categoryPostTemplateClickRequestNetworkWithTemplateId(1001, [&](bool flag, const ReplyResult& r) {
            ++calls;
            EXPECT_FALSE(flag);
            result = r;
        });
        waitForOneCall(calls);
        EXPECT_EQ(ReplyReader::replyOf(result), kit::Json::parse(body)) << ReplyReader::messageOf(result);
    }
}

TEST_F(CategoryRequestNetworkTest, ReadsIdsAboveTwoToTheFiftyThreeExactly)
{
    // The ids are 2^53 + 1 and the largest signed 64-bit value, so a detour through double would
    // change both. The string "junk" is skipped, leaving one filter, and is_gif given as the
    // string "1" reads as true.
    answer("/api/template/label/5/home", R"({"rt": 1, "tag_list": [{"id": 9007199254740993, "name": "f"}, "junk"],
        "templates": [{"id": 9223372036854775807, "title": "t", "is_gif": "1"}]})");
    int calls = 0;
    CategoryRequestNetwork::categoryGetRequestNetworkWithTemplateId(5, [&](const auto& filters, const auto& templates, const ReplyResult&) {
        // Counting comes before the ASSERTs, which return from the lambda only, so the wait below
        // still sees the call when one of them fails.
        ++calls;
        ASSERT_TRUE(filters && templates);
        ASSERT_EQ(filters->size(), 1u);
        EXPECT_EQ(filters->front()->filterId, 9007199254740993LL);
        ASSERT_EQ(templates->size(), 1u);
        EXPECT_EQ(templates->front()->templateId, INT64_MAX);
        EXPECT_TRUE(templates->front()->is_gif);
    });
    waitForOneCall(calls);
}

TEST_F(CategoryRequestNetworkTest, AnimatedHotListSendsNothing)
{
    int calls = 0;
    CategoryRequestNetwork::categoryGetDynamicHotRequestNetworkWithBlock([&](const auto&, const ReplyResult&) { ++calls; });
    // Silence gives no event to wait for, so a late request or callback gets a short while to show
    // up.
    settle(0.2);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(apiRequests().empty());
}

} // namespace
