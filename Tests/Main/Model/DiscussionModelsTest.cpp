/*
 * Fills two discussion models and compares their public fields with the input. The head post is
 * filled by initWithDictionary on an object that already exists, so one test pins which keys reach
 * which fields, and another starts from known values to show what unusable input leaves alone. The
 * picture item takes a plain string instead of a dictionary.
 */
#include "Main/Model/DisCussPicCommentModel.h"
#include "Main/Model/DisCussPostTopModel.h"

#include <gtest/gtest.h>

using namespace mirel;
using kit::Json;

TEST(DisCussPostTopModelTest, FillsTheHeadPostFields)
{
    DisCussPostTopModel m;
    // like_count 12 and like_num 99 differ so that the result shows which key is read. The
    // commenter's id is 2^53 + 1, which a detour through a double would turn into
    // 9007199254740992.
    m.initWithDictionary(Json::parse(R"({"title": "T", "content": "C", "time": 1700000000000, "is_like": 1,
        "like_count": 12, "like_num": 99, "floor": 3, "id": 5,
        "commenter_info": {"id": 9007199254740993, "role": "founder", "avatar": "a.png", "name": "n"}})"));
    EXPECT_EQ(m.titleStr, "T");
    EXPECT_EQ(m.contentStr, "C");
    EXPECT_EQ(m.postTime, 1700000000000LL);
    EXPECT_TRUE(m.isLike);
    EXPECT_EQ(m.likeCount, 12);
    EXPECT_EQ(m.managerId, 9007199254740993LL);
    EXPECT_EQ(m.commenterRole, "founder");
    EXPECT_EQ(m.commenterAvatar, "a.png");
    EXPECT_EQ(m.commenterName, "n");
    // The dictionary does carry floor 3 and id 5; these zeros pin that the head post ignores both.
    EXPECT_EQ(m.floor, 0);
    EXPECT_EQ(m.commentId, 0);
    EXPECT_EQ(m.themeId, 0);
}

TEST(DisCussPostTopModelTest, UnusableValuesLeaveFieldsAsTheyWere)
{
    // Expected values equal to the starting ones ("old", 1, 2, true, 3) mean the field was not
    // touched. Numeric text counts for like_count, is_like and the commenter's id, but not for
    // time, which does take 2.0 as 2.
    struct Case {
        const char* json;
        const char* title;
        std::int64_t postTime;
        std::int64_t likeCount;
        bool isLike;
        std::int64_t managerId;
        const char* name;
    } cases[] = {
        {R"({})", "old", 1, 2, true, 3, "old"},
        {R"({"title": null, "time": "1700", "like_count": "12", "is_like": "0"})", "old", 1, 12, false, 3, "old"},
        {R"({"title": 5, "time": [], "like_count": {}, "is_like": [], "commenter_info": "x"})", "old", 1, 2, true, 3, "old"},
        {R"({"commenter_info": {"id": "88", "name": 4}})", "old", 1, 2, true, 88, "old"},
        {R"({"time": 2.0, "commenter_info": {"id": null, "name": "new"}})", "old", 2, 2, true, 3, "new"},
    };
    for (auto& c : cases) {
        DisCussPostTopModel m;
        m.titleStr = "old";
        m.commenterName = "old";
        m.postTime = 1;
        m.likeCount = 2;
        m.isLike = true;
        m.managerId = 3;
        m.initWithDictionary(Json::parse(c.json));
        EXPECT_EQ(m.titleStr, c.title) << c.json;
        EXPECT_EQ(m.postTime, c.postTime) << c.json;
        EXPECT_EQ(m.likeCount, c.likeCount) << c.json;
        EXPECT_EQ(m.isLike, c.isLike) << c.json;
        EXPECT_EQ(m.managerId, c.managerId) << c.json;
        EXPECT_EQ(m.commenterName, c.name) << c.json;
    }
}

TEST(DisCussPicCommentModelTest, PictureItemKeepsAnEmptyText)
{
    DisCussPicCommentModel item;
    EXPECT_EQ(item.emotionsStr, "");
    EXPECT_FALSE(item.isCollect);
    item.initWithEmotionsStr("pic/1.gif");
    EXPECT_EQ(item.emotionsStr, "pic/1.gif");
    EXPECT_EQ(item.commentStr, "");
    EXPECT_EQ(item.emotionStringMemoryCache, "");
}
