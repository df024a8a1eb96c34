/*
 * Tests the sample server over HTTP on the loopback address, comparing its JSON replies and
 * pictures with the community data read straight from the server object. SetUp() starts the server
 * and signs in; get() and post() then send that ticket along, while the tests of sessions and
 * uploads use the client directly to control headers and bodies. Requests here change names,
 * blocks, follows and applications, so the order of calls within a test matters, and each test
 * starts with a new server object. The second fixture reuses the first for the rules on text,
 * pictures and page numbers.
 */
#include "Kit/Graphics/ImageDecoder.h"
#include "Server/CommunityData.h"
#include "Server/PictureArt.h"
#include "Server/SampleServer.h"
#include "Support/ReplyJson.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

using namespace mirel::server;
using kit::Json;

namespace {

// googletest builds a new instance of this class for every test, so no test meets the server
// object another one has changed.
class CommunityServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The client
        // has to be made afterwards, when port() is known.
        ASSERT_GT(server.start(0), 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        client->set_read_timeout(10, 0);
        // Signs in through the community object rather than the HTTP route, so the other tests do
        // not depend on the sign-in request.
        ticket = server.community().signIn("device-of-the-community-tests");
        headers = {{"ticket", ticket}};
    }

    Json get(const std::string& target)
    {
        return parse(client->Get(target, headers));
    }
    // The form goes out just as written. Callers percent-encode it themselves, which is what lets
    // the tests send bytes that are not valid text.
    Json post(const std::string& target, const std::string& form)
    {
        return parse(client->Post(target, headers, form, "application/x-www-form-urlencoded"));
    }
    Json parse(const httplib::Result& r) { return mirel::test::replyJson(r); }
    // Every id of a paged list, following "last_id" until the server says there is no more.
    std::vector<std::int64_t> allPages(const std::string& path, const char* key)
    {
        std::vector<std::int64_t> ids;
        std::int64_t cursor = 0;
        // A list whose cursor never turns negative ends as a failure after a hundred pages instead
        // of looping for ever.
        for (int page = 0; page < 100; ++page) {
            // The first request carries no cursor. Later ones add it with "?" or, if the path
            // already has a query, with "&": "/api/news/" becomes "/api/news/?last_id=7" after a
            // page ending at id 7.
            Json reply = get(path + (cursor ? (path.find('?') == std::string::npos ? "?" : "&") + std::string("last_id=") + std::to_string(cursor) : ""));
            EXPECT_EQ(reply["rt"], 1) << path;
            for (auto& item : reply[key])
                ids.push_back(item["id"].get<std::int64_t>());
            cursor = reply["last_id"].get<std::int64_t>();
            if (cursor < 0)
                return ids;
            // The cursor has to be the id of the last item handed out, so that the next page
            // carries on right behind it.
            EXPECT_EQ(cursor, ids.back()) << path;
        }
        ADD_FAILURE() << path << " never ends";
        return ids;
    }

    // Declared before the client, and therefore destroyed after it: the client goes away while the
    // server still exists.
    SampleServer server;
    std::unique_ptr<httplib::Client> client;
    std::string ticket;
    httplib::Headers headers;
};

TEST_F(CommunityServerTest, EveryCommunityRouteWantsASession)
{
    // Several paths have doubled or trailing slashes, so the session check has to hold for those
    // spellings too.
    const char* gets[] = {"/api/theme/plaza", "/api//theme/plaza/", "/api/theme/plaza/essence", "/api/area/recommend/cherrypick",
        "/api/area/recommend/index", "/api/user/message/news", "/api/news/", "/api/area/theme/index", "/api/theme/follow/list/un",
        "/api/activity/assist_admin/checkin_status", "/api/theme/1/topic/home", "/api/theme/1/emotion/wall", "/api/theme/1/member/summary",
        "/api/theme/1/member/list", "/api/theme/topic/1", "/api/theme/topic/1/new_type", "/api/theme/topic/1/seek", "/api/bbs/jpost/1",
        "/api/bbs/jpost/1/comment", "/api/bbs/announce?aid=51", "/api/template/cls/", "/api/template/label/101/home",
        "/api/template/label/101/content", "/api/template/label/101/home/900001", "/api/template/hot/list/", "/api/template/news/list/",
        "/api/template/animation/latest", "/api/template/recommend/list/", "/api/template/tag", "/api/template/search/list?content=a"};
    for (const char* path : gets) {
        // A ticket is sent, but one the server never issued, so the mere presence of the header
        // must not be enough.
        Json reply = parse(client->Get(path, {{"ticket", "forged"}}));
        // Compares the whole reply, so content sent along with the refusal would fail as well.
        EXPECT_EQ(reply, Json({{"message", "login first"}, {"rt", 0}})) << path;
    }
    const char* posts[] = {"/api/theme/follow/1/add", "/api/activity/assist_admin/information", "/api/theme/1/topic/2/like",
        "/api/theme/1/topic/2/comment/3/unlike", "/api/theme/1/topic/add", "/api/theme/topic/1/comment/add", "/api/bbs/post/1/comment",
        "/api/user/name", "/api/user/avatar", "/api/bbs/post/1/inform", "/api//user/block/user", "/api//user/block/emotion",
        "/api/template/click", "/storage/mobile/image/upload"};
    for (const char* path : posts) {
        // Neither a ticket nor meaningful fields are sent. Getting the login message rather than a
        // complaint about the fields shows that the session is checked first.
        Json reply = parse(client->Post(path, "a=1", "application/x-www-form-urlencoded"));
        EXPECT_EQ(reply["message"], "login first") << path;
    }
}

TEST_F(CommunityServerTest, ListsPageByLastIdWithoutRepeats)
{
    for (auto [path, key] : {std::pair{"/api/theme/plaza", "list"}, {"/api/news/", "news"}, {"/api/theme/2/topic/home", "list"},
             {"/api/theme/2/emotion/wall", "wall"}, {"/api/template/animation/popular", "templates"}}) {
        auto ids = allPages(path, key);
        EXPECT_GT(ids.size(), 2u) << path;
        // A set drops duplicates, so equal sizes mean that no id came back on two pages.
        EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), ids.size()) << path;
    }
    // A cursor past the end, written as the app writes -1 unsigned, is an empty last page.
    Json end = get("/api/theme/plaza/essence?last_id=18446744073709551615");
    EXPECT_TRUE(end["list"].empty());
    EXPECT_EQ(end["last_id"], -1);

    auto plaza = allPages("/api/theme/plaza", "list");
    // Together with the check for repeats, the equal count shows that paging skips no post.
    EXPECT_EQ(plaza.size(), server.community().board().posts.size());
    // Walking backwards has to give rising ids, so the list itself runs from the highest id to the
    // lowest: 9, 7, 4 reads as 4, 7, 9 from the end.
    EXPECT_TRUE(std::is_sorted(plaza.rbegin(), plaza.rend()));
}

TEST_F(CommunityServerTest, CataloguePagesByNumberInEitherOrder)
{
    Json hot0 = get("/api/template/label/101/content?page=0&seq=0");
    Json hot1 = get("/api/template/label/101/content?page=1&seq=0");
    Json newest = get("/api/template/label/101/content?page=0&seq=1");
    std::size_t count = hot0["templates"].size();
    // The expectations below rest on this size: enough templates to compare the ends of the list,
    // yet fewer than a full page of twenty.
    ASSERT_GT(count, 10u);
    ASSERT_LT(count, 20u);
    EXPECT_TRUE(hot1["templates"].empty()); // fewer than twenty: one page
    // Only the two ends are compared, by use count for seq=0 and by time for seq=1.
    EXPECT_GE(hot0["templates"][0]["num"], hot0["templates"][count - 1]["num"]);
    EXPECT_GE(newest["templates"][0]["time"], newest["templates"][count - 1]["time"]);
    for (auto& t : hot0["templates"]) {
        // The caption box and the three-part text are expected of still templates only.
        if (t["is_gif"] == 1)
            continue;
        // The box sent with a template must equal the one PictureArt works out from the same id,
        // since the app places the caption by the former and the picture is drawn by the latter.
        auto rect = PictureArt::templateCaptionRect(t["id"].get<std::int64_t>());
        EXPECT_EQ(t["position"], Json({rect[0], rect[1], rect[2], rect[3]}));
        EXPECT_EQ(t["with_text"].size(), 3u);
    }
    Json filtered = get("/api/template/label/101/home/900001?page=0&seq=0");
    // The filter must narrow the list without emptying it, so one that is ignored fails here, and
    // one that matches nothing fails on the next line.
    EXPECT_LT(filtered["templates"].size(), hot0["templates"].size());
    EXPECT_FALSE(filtered["templates"].empty());
    // The label's home carries its filters and the first page of all its templates, most used first.
    Json home = get("/api/template/label/101/home");
    EXPECT_EQ(home["templates"], hot0["templates"]);
    EXPECT_EQ(home["tag_list"].size(), 3u);

    // A label of 47 templates: two full pages, a short third, then empty pages.
    std::vector<std::size_t> sizes;
    for (int page = 0; page < 4; ++page)
        sizes.push_back(get("/api/template/label/104/content?page=" + std::to_string(page) + "&seq=1")["templates"].size());
    EXPECT_EQ(sizes, (std::vector<std::size_t> {20, 20, 7, 0}));
}

TEST_F(CommunityServerTest, PicturesAreDrawnAndUploadsServedBack)
{
    for (const char* path : {"/pic/art/tpl/1002.png", "/pic/art/anim/2001.gif", "/pic/art/face/10001.png", "/pic/art/photo/17.png"}) {
        auto r = client->Get(path);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << path;
        auto image = kit::ImageDecoder::decode(r->body);
        ASSERT_TRUE(image) << path;
        EXPECT_GT((*image)->pixelWidth(), 0);
    }
    // Decoding has to yield all eight frames; a still first frame would pass the width check
    // above.
    auto gif = kit::ImageDecoder::decode(client->Get("/pic/art/anim/2001.gif")->body);
    EXPECT_EQ((*gif)->frames().size(), 8u);
    // A name without a number and a path that climbs out with ".." both end in 404.
    EXPECT_EQ(client->Get("/pic/art/tpl/x.png")->status, 404);
    EXPECT_EQ(client->Get("/pic/../etc/passwd")->status, 404);

    // The field name and file name are right, but the content is no picture, so only looking at
    // the bytes can refuse it.
    httplib::MultipartFormDataItems notAPicture = {{"image", "hello", "upload.png", "multipart/form-data"}};
    EXPECT_EQ(parse(client->Post("/storage/mobile/image/upload", headers, notAPicture))["rt"], 0);
    std::string png = PictureArt::render("art/face/3.png")->bytes;
    // The same field comes twice, the first time without a file name or type, and the upload still
    // has to succeed.
    httplib::MultipartFormDataItems items = {{"image", png, "", ""}, {"image", png, "upload.png", "multipart/form-data"}};
    Json uploaded = parse(client->Post("/storage/mobile/image/upload", headers, items));
    ASSERT_EQ(uploaded["rt"], 1);
    std::string path = uploaded["file_path"];
    EXPECT_EQ(uploaded["full_url"], server.pictureBase() + path);
    // The bytes come back unchanged: an upload is stored as it came, not encoded anew.
    EXPECT_EQ(client->Get("/pic/" + path)->body, png);
}

// A plain white caption (style 1) stands on a dark band, every other caption on a light one, in
// the template's picture and its thumbnail alike.
TEST_F(CommunityServerTest, WhiteCaptionsGetADarkBandToStandOn)
{
    // Gives the mean brightness inside the caption box, from 0 for black to 1 for white. The box
    // is given in units of a picture `side` wide, and k scales it to the real bitmap: at side 400,
    // a thumbnail 200 pixels wide has k = 0.5, so a left edge at 100, moved in by 12, starts at
    // pixel 56.
    auto bandLuminance = [&](const std::string& path, const Json& position, int side) {
        auto r = client->Get("/pic/" + path);
        EXPECT_TRUE(r && r->status == 200) << path;
        if (!r)
            return -1.0;
        auto image = kit::ImageDecoder::decode(r->body);
        if (!image || !*image)
            return -1.0;
        const kit::Bitmap& bitmap = (*image)->bitmap();
        const double k = static_cast<double>(bitmap.width) / side;
        double sum = 0;
        int n = 0;
        // The inset of 12 units on each side keeps the edges of the band and whatever surrounds it
        // out of the mean.
        for (int y = static_cast<int>((position[1].get<int>() + 12) * k); y < (position[3].get<int>() - 12) * k; ++y)
            for (int x = static_cast<int>((position[0].get<int>() + 12) * k); x < (position[2].get<int>() - 12) * k; ++x) {
                const std::uint8_t* p = bitmap.row(y) + 4 * x; // B, G, R, A
                // The three weights add up to 1, so pure white gives exactly 1 after the division
                // by 255.
                sum += (0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2]) / 255.0;
                ++n;
            }
        return n ? sum / n : -1.0;
    };
    std::set<int> seen;
    for (int page = 0; page < 3; ++page) {
        // Held in a variable because the loop below refers into it; ranging over a part of the
        // temporary reply would leave the loop with a destroyed object.
        const Json reply = get("/api/template/label/102/content?page=" + std::to_string(page) + "&seq=1");
        for (const Json& t : reply["templates"]) {
            const int style = t["style"].get<int>();
            // One still template per style is enough. The GIF test comes first, so a GIF is passed
            // over without marking its style as seen.
            if (t["is_gif"] == 1 || !seen.insert(style).second)
                continue;
            SCOPED_TRACE("style " + std::to_string(style));
            const double picture = bandLuminance(t["pic"].get<std::string>(), t["position"], 400);
            const double thumb = bandLuminance(t["thumb"].get<std::string>(), t["position"], 400);
            // The two limits lie far apart, so a band of middling grey fails for either kind of
            // caption.
            if (style == 1) {
                EXPECT_LT(picture, 0.35);
                EXPECT_LT(thumb, 0.35);
            } else {
                EXPECT_GT(picture, 0.7);
                EXPECT_GT(thumb, 0.7);
            }
        }
    }
    // Without both styles in the label, one of the two branches above would never have run.
    EXPECT_TRUE(seen.count(1) && seen.count(0)) << "the label holds both kinds";
}

TEST_F(CommunityServerTest, BlocksHideUsersAndPictures)
{
    Json first = get("/api/theme/plaza");
    std::int64_t author = 0;
    std::string owner = first["list"][0]["o"];
    // Looks the first listed post up by id in the board to learn its author's numeric id, which
    // the block request needs.
    for (auto& [id, post] : server.community().board().posts) {
        if (id == first["list"][0]["id"].get<std::int64_t>())
            author = post.author;
    }
    EXPECT_EQ(post("/api//user/block/user", "block_uid=" + std::to_string(author))["rt"], 1);
    // Walks every page, since posts by the blocked author could also turn up further down the
    // list.
    for (auto& item : allPages("/api/theme/plaza", "list"))
        EXPECT_NE(server.community().board().posts.at(item).author, author);
    EXPECT_EQ(post("/api//user/block/user", "block_uid=abc")["rt"], 0);

    Json news = get("/api/news/");
    std::string picture = news["news"][0]["url"];
    // The block names the full address while the news list holds only the part after
    // pictureBase(), so the server has to match the two forms.
    EXPECT_EQ(post("/api//user/block/emotion", "block_url=" + server.pictureBase() + picture)["rt"], 1);
    EXPECT_NE(get("/api/news/")["news"][0]["url"], picture);
}

TEST_F(CommunityServerTest, NicknamesAreCheckedAndThemesFollowedOnce)
{
    // An empty name and one of seventeen letters are both refused, and neither is stored: the name
    // read back below is the one accepted later.
    EXPECT_EQ(post("/api/user/name", "name=")["rt"], 0);
    EXPECT_EQ(post("/api/user/name", "name=" + std::string(17, 'x'))["rt"], 0);
    EXPECT_EQ(post("/api/user/name", "name=%E6%96%97%E5%9B%BE%E5%B0%8F%E7%8E%8B%E5%AD%90")["message"], "这个昵称已经有人用了");
    EXPECT_EQ(post("/api/user/name", "name=%E6%88%91")["rt"], 1);
    EXPECT_EQ(get("/api/user/")["name"], "我");

    EXPECT_EQ(post("/api/theme/follow/2/add", "")["rt"], 1);
    // A repeated follow is an error with its own message, not a silent success.
    EXPECT_EQ(post("/api/theme/follow/2/add", "")["message"], "不可重复关注");
    EXPECT_EQ(post("/api/theme/follow/999/add", "")["rt"], 0);
    // The number does not fit into 64 bits. It has to be refused like an unknown theme rather than
    // upset the parsing.
    EXPECT_EQ(post("/api/theme/follow/99999999999999999999/add", "")["rt"], 0);
}

TEST_F(CommunityServerTest, TextThatIsNotUtf8IsRefusedAndRepliesStayReadable)
{
    // Such bytes cannot go into a JSON reply: stored, they would break every page that shows them.
    std::string topic = std::to_string(server.community().board().posts.begin()->first);
    // Spreads malformed bytes over different fields and routes. %FF can never occur in UTF-8, and
    // the overlong and surrogate forms look well built but are forbidden by the standard.
    struct Case {
        std::string path;
        std::string form;
    } cases[] = {
        {"/api/user/name", "name=%FF%FEab"},
        {"/api/theme/2/topic/add", "title=%FFx&content=y&pics=&bbs_type=3"},
        {"/api/theme/2/topic/add", "title=x&content=%C0%AF&pics=&bbs_type=3"}, // an overlong "/"
        {"/api/theme/2/topic/add", "title=x&content=y&pics=art/%FF.png&bbs_type=1"},
        {"/api/bbs/post/" + topic + "/comment", "content=%ED%A0%80&urls="}, // a lone surrogate
        {"/api/user/avatar", "avatar_url=art/%FF.png"},
    };
    for (const Case& c : cases) {
        Json reply = post(c.path, c.form);
        EXPECT_EQ(reply["rt"], 0) << c.path << " " << c.form;
        EXPECT_FALSE(reply["message"].get<std::string>().empty()) << c.path;
    }
    // Reads back the pages that would show the refused texts: they still answer, so nothing
    // unreadable was stored on the way.
    EXPECT_EQ(get("/api/user/")["rt"], 1);
    EXPECT_EQ(get("/api/theme/2/topic/home")["rt"], 1);
    EXPECT_EQ(get("/api/bbs/jpost/" + topic)["rt"], 1);
}

TEST_F(CommunityServerTest, ApplicationsAreReviewedAtOnce)
{
    // Status 3 stands for a user who has not applied yet; the later checks expect 2 for waiting
    // and 1 for refused.
    EXPECT_EQ(get("/api/activity/assist_admin/checkin_status")["status"], 3);
    std::string longReason = "reason=" + std::string(40, 'r');
    EXPECT_EQ(post("/api/activity/assist_admin/information", "name=a&qq=1&introduction=i&subject=%E7%8C%AB&" + longReason)["rt"], 1);
    EXPECT_EQ(get("/api/activity/assist_admin/checkin_status")["status"], 2);
    // A reason that is too short is still accepted as a request. The refusal appears only in the
    // status, where the new application has taken the place of the earlier one.
    EXPECT_EQ(post("/api/activity/assist_admin/information", "name=a&qq=1&introduction=i&subject=%E7%8C%AB&reason=short")["rt"], 1);
    Json refused = get("/api/activity/assist_admin/checkin_status");
    EXPECT_EQ(refused["status"], 1);
    EXPECT_FALSE(refused["rej"].get<std::string>().empty());
}

TEST_F(CommunityServerTest, SeedDataHoldsTogether)
{
    auto& data = server.community().board();
    EXPECT_GE(data.themes.size(), 6u);
    EXPECT_GE(data.posts.size(), 40u);
    std::set<int> kinds;
    for (auto& [id, post] : data.posts) {
        // Above 2^53 a double can no longer hold every whole number, so ids this large reveal any
        // code that passes them through floating point.
        EXPECT_GT(id, 1LL << 53);
        EXPECT_TRUE(data.themes.contains(post.themeId)) << id;
        EXPECT_TRUE(server.community().user(post.author)) << id;
        kinds.insert(post.kind);
        for (auto cid : post.comments) {
            // An assertion rather than an expectation, because at() below would throw for a
            // missing comment.
            ASSERT_TRUE(data.comments.contains(cid));
            // A comment's id must be higher than that of the post it belongs to.
            EXPECT_GT(cid, id);
            EXPECT_TRUE(server.community().user(data.comments.at(cid).author));
        }
    }
    // Compares the exact set, so a kind missing from the seed data fails just like an unknown one.
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3}));
    for (auto id : data.sticky)
        EXPECT_TRUE(data.announcements.contains(id));
}

} // namespace

namespace {

// Adds nothing to the fixture; it only gives the input tests a group name of their own.
class CommunityInputTest : public CommunityServerTest {};

TEST_F(CommunityInputTest, EveryTextFieldFollowsOneRule)
{
    const auto& board = server.community().board();
    const auto& [topicId, topic] = *board.posts.begin();
    std::string topicPath = std::to_string(topicId);
    std::string themePath = std::to_string(topic.themeId);
    // "{}" is where the text goes; every other field holds something acceptable.
    struct Field {
        const char* method;
        std::string path;
        std::string form;
    } fields[] = {
        {"POST", "/api/sign_in", "device_id={}&tp=1"},
        {"POST", "/api/user/name", "name={}"},
        {"POST", "/api/theme/" + themePath + "/topic/add", "title={}&content=c&pics=&bbs_type=3"},
        {"POST", "/api/theme/" + themePath + "/topic/add", "title=t&content={}&pics=&bbs_type=3"},
        {"POST", "/api/bbs/post/" + topicPath + "/comment", "content={}&urls="},
        {"POST", "/api/theme/topic/" + topicPath + "/comment/add", "theme_id=" + themePath + "&content={}&urls="},
        {"POST", "/api/activity/assist_admin/information", "name={}&qq=1&introduction=i&subject=s&reason=r"},
        {"POST", "/api/activity/assist_admin/information", "name=n&qq={}&introduction=i&subject=s&reason=r"},
        {"POST", "/api/activity/assist_admin/information", "name=n&qq=1&introduction={}&subject=s&reason=r"},
        {"POST", "/api/activity/assist_admin/information", "name=n&qq=1&introduction=i&subject={}&reason=r"},
        {"POST", "/api/activity/assist_admin/information", "name=n&qq=1&introduction=i&subject=s&reason={}"},
        {"POST", "/api/bbs/post/" + topicPath + "/inform", "exam_id={}&exam_name=n"},
        {"POST", "/api/bbs/post/" + topicPath + "/inform", "exam_id=1&exam_name={}"},
        {"GET", "/api/template/search/list", "content={}"},
    };
    // Covers an impossible byte, the controls NUL, escape and delete, the two-byte controls U+0085
    // and U+009F, and an encoded lone surrogate. The last three pairs of bytes or more show that
    // checking single ASCII bytes would not be enough.
    const char* badTexts[] = {"a%FFb", "a%00b", "a%1Bb", "a%7Fb", "a%C2%85b", "a%C2%9Fb", "%ED%A0%80"};
    // Works on its own copy of the form. A form without "{}" would make replace() throw, so every
    // row has to contain the marker.
    auto fill = [](std::string form, const std::string& text) { return form.replace(form.find("{}"), 2, text); };
    for (const Field& f : fields) {
        for (const char* bad : badTexts) {
            SCOPED_TRACE(f.path + " " + fill(f.form, bad));
            // One side is made a std::string so that the text is compared; two plain C strings
            // would be compared by address. GET rows carry the form as a query, POST rows as the
            // body.
            Json reply = f.method == std::string("GET") ? get(f.path + "?" + fill(f.form, bad)) : post(f.path, fill(f.form, bad));
            EXPECT_EQ(reply["message"], "内容含有无法识别的字符");
        }
    }
    // Text the rule lets through: other scripts, emoji, and line breaks where text runs on.
    EXPECT_EQ(post("/api/bbs/post/" + topicPath + "/comment", "content=%E4%BD%A0%E5%A5%BD%0A%F0%9F%98%80&urls=")["rt"], 1);
    EXPECT_EQ(post("/api/user/name", "name=%C2%A0%E6%96%97")["rt"], 1); // U+00A0 is not a control
    EXPECT_EQ(post("/api/user/name", "name=a%0Ab")["rt"], 0);            // a name is one line

    struct Avatar {
        const char* address;
        int rt;
    } avatars[] = {
        {"art/face/7.png", 1}, {"art/photo/3.gif", 1}, {"art/face/x.png", 0}, {"art/anything", 0},
        {"art/face/7.jpg", 0}, {"art/../face/7.png", 0}, {"up/999.png", 0}, {"art/face/7.png%C2%85", 0},
    };
    // The accepted addresses name numbered art ending in .png or .gif. A missing number, another
    // extension, a climbing path, an unknown upload or a trailing control character is refused.
    for (const Avatar& a : avatars)
        EXPECT_EQ(post("/api/user/avatar", std::string("avatar_url=") + a.address)["rt"], a.rt) << a.address;
}

TEST_F(CommunityInputTest, OnlyPicturesThatDecodeAreKeptAndTheirAddressIgnoresTheHostHeader)
{
    std::string png = PictureArt::render("art/face/3.png")->bytes;
    std::string gif = PictureArt::render("art/anim/3.gif")->bytes;
    // The bodies start like real pictures or are cut from them, so checking the signature alone
    // would let them through. Only a full decode tells them apart.
    struct Fake {
        const char* name;
        std::string bytes;
    } fakes[] = {
        {"a bare GIF signature", "GIF89a"},
        {"a PNG signature before a web page", std::string("\x89PNG\r\n\x1a\n", 8) + "<html><script>alert(1)</script></html>"},
        {"half a PNG", png.substr(0, png.size() / 2)},
        {"a GIF cut after its header", gif.substr(0, 40)},
        {"a JPEG start and nothing", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(64, 'j')},
        {"a PNG claiming to be huge", [&] {
             std::string huge = png;
             // In a PNG the width and height follow the 8-byte signature, a 4-byte length and a
             // 4-byte type, hence offset 16. Each is four bytes, high byte first, so 00 01 00 00
             // is 65536. The explicit length 8 keeps the zero bytes, which would otherwise end the
             // string.
             huge.replace(16, 8, std::string("\x00\x01\x00\x00\x00\x01\x00\x00", 8)); // 65536 x 65536
             return huge;
         }()},
    };
    httplib::Headers withHost = headers;
    // A made-up Host that must not find its way into the address the server hands back.
    withHost.emplace("Host", "evil.example:666/x?");
    std::size_t picturesBefore = server.community().board().pictures.size();
    for (const Fake& f : fakes) {
        SCOPED_TRACE(f.name);
        Json reply = parse(client->Post("/storage/mobile/image/upload", withHost, httplib::MultipartFormDataItems{{"image", f.bytes, "a.png", "image/png"}}));
        EXPECT_EQ(reply["rt"], 0);
        EXPECT_FALSE(reply.contains("file_path"));
    }
    // The refusals must also leave no entry behind in the list of stored pictures.
    EXPECT_EQ(server.community().board().pictures.size(), picturesBefore);

    // Sent with the same made-up Host, so the upload succeeds while its full address is still
    // built from pictureBase().
    Json uploaded = parse(client->Post("/storage/mobile/image/upload", withHost, httplib::MultipartFormDataItems{{"image", gif, "a.gif", "image/gif"}}));
    ASSERT_EQ(uploaded["rt"], 1);
    EXPECT_EQ(uploaded["full_url"], server.pictureBase() + uploaded["file_path"].get<std::string>());
    EXPECT_EQ(uploaded["full_url"].get<std::string>().find("evil"), std::string::npos);
}

TEST_F(CommunityInputTest, PageNumbersPastTheEndGiveAnEmptyPage)
{
    // The large numbers guard the step from page to offset. For 922337203685477581, times twenty
    // is 2^64 + 4, which would wrap to 4 and bring back templates from the first page instead of
    // an empty one.
    struct Case {
        const char* page;
        int rt;
        bool empty;
    } cases[] = {
        {"0", 1, false},
        {"4611686018427387904", 1, true}, // times twenty wraps to 0 in 64 bits
        {"922337203685477581", 1, true},  // times twenty wraps just past 0
        {"9223372036854775807", 1, true},
        {"99999999999999999999", 1, true}, // beyond 64 bits
        {"-1", 0, true},
        {"abc", 0, true},
    };
    for (const char* path : {"/api/template/label/101/content?seq=0&page=", "/api/template/recommend/list/?page="}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(path) + c.page);
            Json reply = get(std::string(path) + c.page);
            EXPECT_EQ(reply["rt"], c.rt);
            // The list is compared only for accepted pages; for a refused number the rt value is
            // all that counts.
            if (c.rt == 1) {
                EXPECT_EQ(reply["templates"].empty(), c.empty);
            }
        }
    }
}

} // namespace
