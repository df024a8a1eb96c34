/*
 * Feeds JSON dictionaries to the template and category models and checks the typed fields that
 * come out. Each model is built by a static initWithDictionary that returns a pointer to a new
 * object, so these tests look at defaults and conversions rather than at values left over from
 * before. They cover keys that differ from the field names, values of the wrong kind, nested lists
 * of models, and ids too large for 32 bits or for a double.
 */
#include "Main/Model/CategoryCoverModel.h"
#include "Main/Model/CategoryHotModel.h"
#include "Main/Model/CategoryPageModel.h"
#include "Main/Model/CategoryTemplateModel.h"
#include "Main/Model/CategoryTopModel.h"
#include "Main/Model/ClasInfoModel.h"
#include "Main/Model/HotSearchModel.h"
#include "Main/Model/TemplateModel.h"

#include <gtest/gtest.h>

using namespace mirel;
using kit::Json;

namespace {
Json templateJson(const char* text) { return Json::parse(text); }
}

TEST(TemplateModelTest, ReadsItsFieldsAndShortKeys)
{
    // The values come in mixed forms on purpose: a flag as 1, as true and as the text "1", and num
    // as the text "120". The typed fields must come out the same whichever form is sent.
    auto m = TemplateModel::initWithDictionary(templateJson(R"({"id": 9007199254740993, "title": "t", "play_tag": 1,
        "is_hot": true, "is_gif": "1", "num": "120", "pic": "tpl/1.png", "position": [10, 20, 200, 80],
        "text": "caption", "thumb": "th/1.png", "time": 1700000000000, "with_text": ["a", "b"], "style": 2,
        "gif_thumb": "g.gif", "isPlay": 1})"));
    EXPECT_EQ(m->templateId, 9007199254740993LL);
    EXPECT_EQ(m->title, "t");
    EXPECT_TRUE(m->playTag);
    EXPECT_TRUE(m->is_hot);
    EXPECT_TRUE(m->is_gif);
    EXPECT_EQ(m->num, 120);
    EXPECT_EQ(m->position, templateJson("[10, 20, 200, 80]"));
    EXPECT_EQ(m->with_text, templateJson(R"(["a", "b"])"));
    EXPECT_EQ(m->style, 2);
    EXPECT_EQ(m->time, 1700000000000LL);
    EXPECT_TRUE(m->isPlay); // a key spelled like the field fills it, as for every listed field
}

TEST(TemplateModelTest, PlayTagOnlyWhenPresentAndIdReplacesTheMapper)
{
    // Both models are built from the same dictionary, with one shared column for the id and
    // separate ones for the play flag. With "playTag" alone, TemplateModel keeps what the mapper
    // stored because "play_tag" is absent, while an absent "id" still overwrites templateId with
    // 0. A number beyond 64 bits, such as 1.5e300, gives id 0, and the text "yes" gives false.
    struct Case {
        const char* json;
        std::int64_t templateId;
        bool playTag;
        bool hotPlayTag;
        bool hotIsGif;
    } cases[] = {
        {R"({"id": 5, "title": "t", "play_tag": 1})", 5, true, true, false},
        {R"({"id": 5, "playTag": 1})", 5, true, false, false},             // the hot model always reads "play_tag"
        {R"({"templateId": 8})", 0, false, false, false},                  // "id" absent: 0, the mapper's value replaced
        {R"({"id": "77", "play_tag": "0", "is_gif": 1})", 77, false, false, true},
        {R"({"id": null, "play_tag": null, "is_gif": [1]})", 0, false, false, false},
        {R"({"id": 1.5e300, "play_tag": {}, "is_gif": "yes"})", 0, false, false, false},
    };
    for (auto& c : cases) {
        auto t = TemplateModel::initWithDictionary(templateJson(c.json));
        auto h = CategoryHotModel::initWithDictionary(templateJson(c.json));
        EXPECT_EQ(t->templateId, c.templateId) << c.json;
        EXPECT_EQ(h->templateId, c.templateId) << c.json;
        EXPECT_EQ(t->playTag, c.playTag) << c.json;
        EXPECT_EQ(h->playTag, c.hotPlayTag) << c.json;
        EXPECT_EQ(h->is_gif, c.hotIsGif) << c.json;
    }
}

TEST(TemplateModelTest, WrongKindsNeverReachTypedFields)
{
    // Text fields fall back to empty and numbers to 0. position and with_text are held as JSON,
    // yet they too accept just a list: the text "10,20" and the object leave them null.
    auto m = TemplateModel::initWithDictionary(templateJson(R"({"title": 5, "position": "10,20", "with_text": {"a": 1},
        "num": [], "style": "big", "pic": null})"));
    EXPECT_EQ(m->title, "");
    EXPECT_TRUE(m->position.is_null());
    EXPECT_TRUE(m->with_text.is_null());
    EXPECT_EQ(m->num, 0);
    EXPECT_EQ(m->style, 0);
    EXPECT_EQ(m->pic, "");
    // A list at the top level still yields an object with default values, not a null pointer, so a
    // caller can read its fields.
    auto fromList = TemplateModel::initWithDictionary(templateJson("[1, 2]"));
    ASSERT_TRUE(fromList);
    EXPECT_EQ(fromList->templateId, 0);
}

TEST(CategoryModelsTest, ListsAreBuiltInOrderAndAbsentListsAreEmpty)
{
    // 4294967297 is 2^32 + 1, which would shrink to 1 if it passed through 32 bits. The bare 7
    // between the two dictionaries shows that a bad entry does not end the list or shift the order
    // of the rest.
    auto page = CategoryPageModel::initWithDictionary(templateJson(R"({"id": 3, "name": "动物",
        "tag_list": [{"id": 4294967297, "name": "猫", "cover": "c/1.png", "num": 9}, 7, {"id": 2, "name": "狗"}]})"));
    EXPECT_EQ(page->categoryId, 3);
    EXPECT_EQ(page->name, "动物");
    // Stops the test here on a wrong size, since the lines below index both entries.
    ASSERT_EQ(page->tagListArr.size(), 2u); // an entry that is not a dictionary is left out
    EXPECT_EQ(page->tagListArr[0]->templateId, 4294967297LL);
    EXPECT_EQ(page->tagListArr[0]->cover, "c/1.png");
    EXPECT_EQ(page->tagListArr[0]->num, 9);
    EXPECT_EQ(page->tagListArr[1]->name, "狗");
    // A missing list and one of the wrong kind end alike, as an empty vector.
    EXPECT_TRUE(CategoryPageModel::initWithDictionary(templateJson(R"({"id": 3})"))->tagListArr.empty());
    EXPECT_TRUE(CategoryPageModel::initWithDictionary(templateJson(R"({"tag_list": "x"})"))->tagListArr.empty());

    auto group = CategoryTemplateModel::initWithDictionary(templateJson(R"({"update_num": 2, "update_time": "3月5日",
        "templates": [{"id": 1, "title": "a"}, {"id": 2, "title": "b"}]})"));
    EXPECT_EQ(group->update_num, 2);
    EXPECT_EQ(group->update_time, "3月5日");
    ASSERT_EQ(group->templatesArr.size(), 2u);
    EXPECT_EQ(group->templatesArr[1]->title, "b");
    EXPECT_TRUE(CategoryTemplateModel::initWithDictionary(templateJson(R"({"update_num": 2})"))->templatesArr.empty());
}

TEST(CategoryModelsTest, IdsAboveTwoToTheThirtyOneStayWhole)
{
    // This id is the largest signed 64-bit value. A double cannot hold it and would round it up to
    // 2^63, which is already out of range. One dictionary serves three models, which store the id
    // under different field names.
    auto dict = templateJson(R"({"id": 9223372036854775807, "name": "n", "desc": "d", "icon": "i", "title": "t"})");
    EXPECT_EQ(CategoryTopModel::initWithDictionary(dict)->filterId, INT64_MAX);
    // No key in the dictionary sets the selection, so a new object must start unselected.
    EXPECT_FALSE(CategoryTopModel::initWithDictionary(dict)->isSelected);
    EXPECT_EQ(HotSearchModel::initWithDictionary(dict)->searchId, INT64_MAX);
    EXPECT_EQ(HotSearchModel::initWithDictionary(dict)->name, "n");
    EXPECT_EQ(CategoryCoverModel::initWithDictionary(dict)->templateId, INT64_MAX);
    auto clas = ClasInfoModel::initWithDictionary(templateJson(R"({"id": "12", "desc": "d", "icon": "i", "title": "t"})"));
    EXPECT_EQ(clas->clasInfoModelId, 12);
    EXPECT_EQ(clas->desc, "d");
    EXPECT_EQ(clas->icon, "i");
}
