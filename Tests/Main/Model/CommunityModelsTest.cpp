/*
 * Feeds small JSON dictionaries to the community models and checks which key fills which field.
 * Each test parses a literal, passes it to a static initialiser and compares the resulting model,
 * with no state shared between tests. The inputs mix rival keys, numbers written as text, wrong
 * types and absent keys, so the expected values also fix the fallback for each such case. Large
 * identifiers check that whole numbers survive parsing exactly.
 */
#include "Main/Model/AnnounceModel.h"
#include "Main/Model/FeedBackModel.h"
#include "Main/Model/FindThemeModel.h"
#include "Main/Model/MemberListModel.h"
#include "Main/Model/MemberThemeModel.h"
#include "Main/Model/NewPictureModel.h"
#include "Main/Model/PostListModel.h"
#include "Main/Model/ThemeAreaModel.h"
#include "Main/Model/ThemeListModel.h"
#include "Main/Model/ThemeTopModel.h"
#include "Main/Model/TopPostModel.h"

#include <gtest/gtest.h>

using namespace mirel;
using kit::Json;

namespace {
Json communityJson(const char* text) { return Json::parse(text); }
}

TEST(PostListModelTest, ThreeInitialisersReadTheirKeys)
{
    // The identifier is 2 to the power 53 plus 1, which a double cannot hold; a detour through
    // floating point would end in 992 instead of 993. The picture count is given as text and must
    // still be read as 5.
    auto dict = communityJson(R"({"id": 9007199254740993, "ti": "a", "c": "body", "o": "me", "t": 1700000000123,
        "pc": "5", "cc": 3, "e": 1, "th": "主题", "td": 42, "tp": 2, "act_nu": 9, "act_tag": "活动",
        "top": 1, "themeId": 77, "type": 3, "actNu": 4, "es": ["p1", "p2", "p3", "p4", "p5"]})");
    // The dictionary holds rival keys with different values, so each row shows which key its
    // initialiser reads: td gives 42 and themeId 77, tp gives 2 and type 3, act_nu gives 9 and
    // actNu 4. An empty string means that the initialiser leaves the field unset although the
    // dictionary has a value for it.
    struct Case {
        const char* name;
        std::shared_ptr<PostListModel> model;
        const char* themeStr;
        std::int64_t themeId;
        long type;
        std::int64_t actNu;
        const char* actTag;
    } cases[] = {
        {"square", PostListModel::initWithDictionary(dict), "主题", 42, 2, 9, "活动"},
        {"theme", PostListModel::initWithDictionaryForThemeVC(dict), "", 77, 2, 4, ""},
        {"leader", PostListModel::initWithDictionaryForLeaderEssence(dict), "主题", 42, 3, 4, ""},
    };
    for (auto& c : cases) {
        auto& m = *c.model;
        EXPECT_EQ(m.postListModelId, 9007199254740993LL) << c.name;
        EXPECT_EQ(m.title, "a") << c.name;
        EXPECT_EQ(m.content, "body") << c.name;
        EXPECT_EQ(m.owner, "me") << c.name;
        EXPECT_EQ(m.time, 1700000000123LL) << c.name;
        EXPECT_EQ(m.pic_num, 5) << c.name;
        EXPECT_EQ(m.comment_num, 3) << c.name;
        EXPECT_EQ(m.fine, 1) << c.name;
        EXPECT_EQ(m.top, 1) << c.name;
        // The list has five entries for these fields; the first and fourth must land by position,
        // undisturbed by the extra one.
        EXPECT_EQ(m.pic1, "p1") << c.name;
        EXPECT_EQ(m.pic4, "p4") << c.name;
        EXPECT_EQ(m.themeStr, c.themeStr) << c.name;
        EXPECT_EQ(m.themeId, c.themeId) << c.name;
        EXPECT_EQ(m.type, c.type) << c.name;
        EXPECT_EQ(m.actNu, c.actNu) << c.name;
        EXPECT_EQ(m.actTag, c.actTag) << c.name;
    }
}

TEST(PostListModelTest, ShortKeysReplaceTheMappersValues)
{
    // The long content key never stands in for c, so content alone leaves the field empty. The tag
    // is taken only when act_nu is present, and a null there is enough. Pictures keep their
    // positions: in "a", 5, "c" the number leaves pic2 empty while "c" still reaches pic3. A plain
    // string in place of the list fills neither field, and a numeric c is not turned into text.
    struct Case {
        const char* json;
        const char* content;
        std::int64_t actNu;
        const char* actTag;
        const char* pic2;
        const char* pic3;
    } cases[] = {
        {R"({"content": "long", "c": "short"})", "short", 0, "", "", ""},
        {R"({"content": "long"})", "", 0, "", "", ""},
        {R"({"act_nu": 3})", "", 3, "", "", ""},
        {R"({"act_tag": "t"})", "", 0, "", "", ""},
        {R"({"act_nu": null, "act_tag": "t"})", "", 0, "t", "", ""},
        {R"({"es": ["a", 5, "c"]})", "", 0, "", "", "c"},
        {R"({"es": "a"})", "", 0, "", "", ""},
        {R"({"c": 12, "es": []})", "", 0, "", "", ""},
    };
    for (auto& c : cases) {
        auto m = PostListModel::initWithDictionary(communityJson(c.json));
        EXPECT_EQ(m->content, c.content) << c.json;
        EXPECT_EQ(m->actNu, c.actNu) << c.json;
        EXPECT_EQ(m->actTag, c.actTag) << c.json;
        EXPECT_EQ(m->pic2, c.pic2) << c.json;
        EXPECT_EQ(m->pic3, c.pic3) << c.json;
    }
    // The theme initialiser passes over th and td, which the square one reads, so both fields keep
    // their empty defaults.
    auto theme = PostListModel::initWithDictionaryForThemeVC(communityJson(R"({"th": "x", "td": 4})"));
    EXPECT_EQ(theme->themeStr, "");
    EXPECT_EQ(theme->themeId, 0);
}

TEST(ThemeModelsTest, ThemeHeadAreaAndListReadTheirKeys)
{
    // The identifier is 2 to the power 32, which would become 0 if cut to 32 bits. The short key t
    // wins over title, and the count in nc arrives as text.
    auto head = ThemeTopModel::initWithDictionary(communityJson(R"({"id": 4294967296, "t": "猫", "c": "cover.png",
        "fc": 12, "nc": "30", "if": 1, "d": "desc", "r": "rules", "title": "ignored"})"));
    EXPECT_EQ(head->themeId, 4294967296LL);
    EXPECT_EQ(head->title, "猫");
    EXPECT_EQ(head->picUrl, "cover.png");
    EXPECT_EQ(head->headCount, 12);
    EXPECT_EQ(head->picNum, 30);
    EXPECT_TRUE(head->isFollow);
    EXPECT_EQ(head->themeDescStr, "desc");
    EXPECT_EQ(head->themeRuleStr, "rules");
    // Nothing in the input sets this flag, so it shows the starting value.
    EXPECT_FALSE(head->isShowIntroduce);

    auto area = ThemeAreaModel::initWithDictionary(communityJson(R"({"id": 9007199254740993, "title": "官方", "info": "i",
        "cover": "c", "type": "2", "new_emotion_num": 5})"));
    EXPECT_EQ(area->themeId, 9007199254740993LL);
    EXPECT_EQ(area->type, 2);
    EXPECT_EQ(area->new_emotion_num, 5);

    // The result is held through a ThemeListModel pointer, so the fields are read as code handling
    // that type would see them.
    std::shared_ptr<ThemeListModel> row = FindThemeModel::initWithDictionary(communityJson(R"({"id": 9007199254740993,
        "title": "t", "cover": "c", "info": "i", "idFollowed": true, "new_emotion_num": 3, "role": "founder"})"));
    EXPECT_EQ(row->themeid, 9007199254740993LL);
    EXPECT_TRUE(row->idFollowed);
    EXPECT_EQ(row->new_emotion_num, 3);
    EXPECT_EQ(row->role, "founder");
}

TEST(MemberModelsTest, GroupsCarryTheirLevelAndKeepOrder)
{
    // The key c changes meaning with depth: the member count on the outer object, the avatar
    // inside an entry. The level is not in the JSON but comes from the second argument and is
    // copied to each member. The second entry leaves out the avatar and f, which must not drop it
    // from the list.
    auto list = MemberListModel::initWithDictionary(communityJson(R"({"c": 2, "l": [{"id": 1, "n": "a", "c": "a.png", "f": 60000},
        {"id": 9007199254740993, "n": "b"}]})"), 2);
    EXPECT_EQ(list->memberCount, 2);
    ASSERT_EQ(list->memberArr.size(), 2u);
    for (auto& member : list->memberArr)
        EXPECT_EQ(member->memberLevel, 2);
    EXPECT_EQ(list->memberArr[0]->avatar, "a.png");
    EXPECT_EQ(list->memberArr[0]->silentTime, 60000);
    EXPECT_EQ(list->memberArr[1]->userId, 9007199254740993LL);

    // The count comes from c and not from the length of the list, so a group without l reports 7
    // members and an empty array.
    auto group = MemberThemeModel::initWithDictionary(communityJson(R"({"c": 7})"));
    EXPECT_EQ(group->memberCount, 7);
    EXPECT_TRUE(group->memberArr.empty());
    // Here both the count and the member's identifier are text, and the identifier must still come
    // out as the number 5.
    auto summary = MemberThemeModel::initWithDictionary(communityJson(R"({"c": "1", "l": [{"id": "5", "n": "x", "c": "x.png"}]})"));
    ASSERT_EQ(summary->memberArr.size(), 1u);
    EXPECT_EQ(summary->memberArr[0]->userId, 5);
    EXPECT_EQ(summary->memberArr[0]->avatar, "x.png");
}

TEST(SmallModelsTest, PicturesPinnedPostsAndMessages)
{
    auto pic = NewPictureModel::initWithDictionary(communityJson(R"({"id": 9007199254740993, "url": "pic/1.png", "picSize": 3})"));
    EXPECT_EQ(pic->picId, 9007199254740993LL);
    EXPECT_EQ(pic->url, "pic/1.png");
    // A bare number cannot fill a size, so the width stays 0.
    EXPECT_EQ(pic->picSize.width, 0);

    auto top = TopPostModel::initWithDictionary(communityJson(R"({"id": 12, "ti": "置顶"})"));
    EXPECT_EQ(top->topPostModelId, 12);
    EXPECT_EQ(top->title, "置顶");
    // Neither key the model reads is present: title is no substitute for ti, and the missing
    // identifier becomes 0.
    auto empty = TopPostModel::initWithDictionary(communityJson(R"({"title": "x"})"));
    EXPECT_EQ(empty->topPostModelId, 0);
    EXPECT_EQ(empty->title, "");

    // Conversion runs one way: the text "3" becomes a numeric reply_id, while the number 12 does
    // not become a text pic_id.
    auto feedback = FeedBackModel::initWithDictionary(communityJson(R"({"content": "hi", "created_at": 1700000000000,
        "is_failed": 0, "reply_id": "3", "type": "dev_reply", "pic_id": 12, "avatar": "a"})"));
    EXPECT_EQ(feedback->content, "hi");
    EXPECT_EQ(feedback->created_at, 1700000000000LL);
    EXPECT_EQ(feedback->reply_id, 3);
    EXPECT_EQ(feedback->type, "dev_reply");
    EXPECT_EQ(feedback->pic_id, ""); // a number is not a text

    auto announce = AnnounceModel::initWithDictionary(communityJson(R"({"title": "公告", "text": "新模板"})"));
    EXPECT_EQ(announce->title, "公告");
    EXPECT_EQ(announce->text, "新模板");
}
