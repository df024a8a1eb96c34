/*
 * Reads the fixture into memory once, then answers each request by picking templates, sorting
 * them, cutting out a page and building the complete JSON reply. Queries work on pointers into
 * m_templates, which flow from a filter through ordered() and sometimes pageOf() into
 * templateList(). Those pointers stay valid because the vector gains no elements after load(). One
 * mutex covers each query, and the private helpers expect it to be held already. After loading
 * only click() changes anything: it raises a template's use count, so it also shifts the lists
 * sorted by use.
 */
#include "Server/TemplateCatalog.h"

#include "Kit/Core/JsonModel.h"
#include "Server/CommunityData.h"
#include "Server/PictureArt.h"

#include <algorithm>
#include <chrono>

namespace mirel::server {

namespace {

// Page `page` (from 0) of `list`. A page past the end is empty: the number is compared before it
// is multiplied, so no page number wraps round to an earlier page.
template<class T>
std::vector<T> pageOf(const std::vector<T>& list, long page, std::size_t pageSize)
{
    // The division rounds up to the number of pages: 45 entries at 20 a page give (45 + 19) / 20 =
    // 3, so pages 0 to 2 exist. An empty list gives 19 / 20 = 0, so even page 0 returns here.
    if (page < 0 || static_cast<std::uint64_t>(page) >= (list.size() + pageSize - 1) / pageSize)
        return {};
    std::size_t start = static_cast<std::size_t>(page) * pageSize;
    // The last page may be short: page 2 of 45 entries runs from 40 to 45, not to 60.
    std::size_t end = std::min(list.size(), start + pageSize);
    return {list.begin() + static_cast<std::ptrdiff_t>(start), list.begin() + static_cast<std::ptrdiff_t>(end)};
}

} // namespace

std::expected<std::unique_ptr<TemplateCatalog>, std::string> TemplateCatalog::load(const std::filesystem::path& fixtureFile)
{
    // A fixture that cannot be read ends the load with the reader's own error, before any
    // catalogue exists.
    auto parsed = readFixture(fixtureFile);
    if (!parsed)
        return std::unexpected(parsed.error());
    const kit::Json& seed = *parsed;
    // Taken once, so all templates are dated from the same instant and their relative ages match
    // the fixture.
    std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();

    auto catalog = std::make_unique<TemplateCatalog>();
    for (const kit::Json& c : kit::readList(seed, "categories")) {
        Category category;
        category.id = kit::readInteger(c, "id");
        category.name = kit::readText(c, "name");
        for (const kit::Json& l : kit::readList(c, "labels")) {
            Label label;
            label.id = kit::readInt64(l, "id");
            label.name = kit::readText(l, "name");
            // Kept as JSON because labelHome() sends the list out just as it was read.
            label.filters = kit::readList(l, "filters");
            category.labels.push_back(label);
        }
        catalog->m_categories.push_back(category);
    }
    for (const kit::Json& t : kit::readList(seed, "templates")) {
        Template tpl;
        tpl.id = kit::readInt64(t, "id");
        tpl.title = kit::readText(t, "title");
        tpl.text = kit::readText(t, "text");
        tpl.withText = kit::readList(t, "with_text");
        tpl.style = kit::readInteger(t, "style");
        tpl.label = kit::readInt64(t, "label");
        // An entry that does not convert to an integer is stored as 0 instead of being dropped, so
        // the template then matches filter id 0.
        for (const kit::Json& f : kit::readList(t, "filters"))
            tpl.filters.push_back(kit::jsonToInt64(f).value_or(0));
        tpl.num = kit::readInt64(t, "num");
        // The fixture gives an age in minutes, turned into a timestamp in milliseconds: an age of
        // 90 becomes 5,400,000 ms before the load. The newest-first lists therefore look equally
        // fresh whenever the server starts.
        tpl.time = now - kit::readInt64(t, "age_min") * 60000;
        tpl.hot = kit::readFlag(t, "is_hot");
        tpl.recommended = kit::readFlag(t, "recommend");
        tpl.gif = kit::readFlag(t, "gif");
        tpl.playTag = kit::readFlag(t, "play_tag");
        catalog->m_templates.push_back(tpl);
    }
    catalog->m_news = kit::readList(seed, "news");
    catalog->m_announce = kit::readObject(seed, "announce");
    catalog->m_hotWords = kit::readList(seed, "hot_words");
    return catalog;
}

kit::Json TemplateCatalog::templateJson(const Template& t) const
{
    std::string id = std::to_string(t.id);
    auto rect = t.gif ? PictureArt::animatedCaptionRect() : PictureArt::templateCaptionRect(t.id);
    // Plain white captions (style 1) get pictures with a dark band to stand on; the others are
    // black or outlined and read on the light band.
    const std::string dark = t.style == 1 ? "dark" : "";
    // The picture paths carry both the kind and the band: still template 7 in style 1 gets
    // "art/tpldark/7.png" and "art/thumbdark/7.png". An animated one in another style gets
    // "art/anim/7.gif", with a still thumb "art/animthumb/7.png" and a moving one
    // "art/animthumb/7.gif". For still templates gif_thumb is present but empty. Flags go out as 1
    // or 0, not as JSON booleans.
    return {
        {"id", t.id},
        {"title", t.title},
        {"text", t.text},
        {"with_text", t.withText},
        {"style", t.style},
        {"num", t.num},
        {"time", t.time},
        {"is_hot", t.hot ? 1 : 0},
        {"is_gif", t.gif ? 1 : 0},
        {"play_tag", t.playTag ? 1 : 0},
        {"pic", t.gif ? "art/anim" + dark + "/" + id + ".gif" : "art/tpl" + dark + "/" + id + ".png"},
        {"thumb", t.gif ? "art/animthumb" + dark + "/" + id + ".png" : "art/thumb" + dark + "/" + id + ".png"},
        {"gif_thumb", t.gif ? "art/animthumb" + dark + "/" + id + ".gif" : ""},
        {"position", {rect[0], rect[1], rect[2], rect[3]}},
    };
}

kit::Json TemplateCatalog::templateList(const std::vector<const Template*>& list) const
{
    // Created as an array so that an empty selection is sent as [] and not as null.
    kit::Json out = kit::Json::array();
    for (const Template* t : list)
        out.push_back(templateJson(*t));
    return out;
}

// `keep` is a plain function pointer, so only lambdas without captures fit; queries that compare
// against an argument run their own loop. The result points into m_templates and may be used only
// while the caller holds the lock.
std::vector<const TemplateCatalog::Template*> TemplateCatalog::select(bool (*keep)(const Template&)) const
{
    std::vector<const Template*> out;
    for (const Template& t : m_templates) {
        if (keep(t))
            out.push_back(&t);
    }
    return out;
}

std::vector<const TemplateCatalog::Template*> TemplateCatalog::ordered(std::vector<const Template*> list, long seq) const
{
    // seq 0: the most used first; 1: the newest first. Ties fall back to the id so pages never shift.
    std::stable_sort(list.begin(), list.end(), [seq](const Template* a, const Template* b) {
        // Any seq other than 1 sorts by use. The tie-breaks run in opposite directions: equal
        // times put the higher id first, equal use counts the lower id.
        if (seq == 1)
            return a->time != b->time ? a->time > b->time : a->id > b->id;
        return a->num != b->num ? a->num > b->num : a->id < b->id;
    });
    return list;
}

kit::Json TemplateCatalog::categories() const
{
    std::lock_guard lock(m_mutex);
    kit::Json list = kit::Json::array();
    for (const Category& c : m_categories) {
        kit::Json tags = kit::Json::array();
        for (const Label& l : c.labels) {
            // Counted afresh for each reply from the templates themselves, so a label without
            // templates shows 0.
            std::int64_t count = std::count_if(m_templates.begin(), m_templates.end(), [&](const Template& t) { return t.label == l.id; });
            tags.push_back({{"id", l.id}, {"name", l.name}, {"cover", "art/label/" + std::to_string(l.id) + ".png"}, {"num", count}});
        }
        list.push_back({{"id", c.id}, {"name", c.name}, {"tag_list", tags}});
    }
    kit::Json reply = okReply();
    reply["cls_list"] = list;
    return reply;
}

kit::Json TemplateCatalog::labelHome(std::int64_t labelId) const
{
    kit::Json reply;
    {
        // The lock must end with this block: labelContent() below takes the same mutex, which is
        // not recursive, so still holding it there would deadlock.
        std::lock_guard lock(m_mutex);
        for (const Category& c : m_categories) {
            for (const Label& l : c.labels) {
                if (l.id != labelId)
                    continue;
                reply = okReply();
                reply["tag_list"] = l.filters;
                reply["name"] = l.name;
            }
        }
    }
    // The reply stays null unless some label matched, which makes null the sign of an unknown id.
    if (reply.is_null())
        return refusal("这个分类不存在");
    // The label's page opens on its first page of all its templates, the most used first.
    reply["templates"] = labelContent(labelId, std::nullopt, 0, 0)["templates"];
    return reply;
}

kit::Json TemplateCatalog::labelContent(std::int64_t labelId, std::optional<std::int64_t> filterId, long page, long seq) const
{
    // Only a negative page is refused here. An unknown label or a page past the end gives a
    // successful reply with an empty list; labelHome() is the one that refuses unknown labels.
    if (page < 0)
        return refusal("页码不对");
    std::lock_guard lock(m_mutex);
    std::vector<const Template*> list;
    for (const Template& t : m_templates) {
        if (t.label != labelId)
            continue;
        // Without a filter id the whole label is listed; with one, the template must carry that id
        // among its filters.
        if (filterId && std::find(t.filters.begin(), t.filters.end(), *filterId) == t.filters.end())
            continue;
        list.push_back(&t);
    }
    list = ordered(std::move(list), seq);
    kit::Json reply = okReply();
    reply["templates"] = templateList(pageOf(list, page, kPageSize));
    return reply;
}

kit::Json TemplateCatalog::hotList(long cls) const
{
    std::lock_guard lock(m_mutex);
    std::vector<const Template*> list;
    // Class 0 takes the templates flagged hot, newest first. Any other value ranks the whole
    // catalogue by use, flagged or not.
    if (cls == 0) {
        list = ordered(select([](const Template& t) { return t.hot; }), 1);
    } else {
        list = ordered(select([](const Template&) { return true; }), 0);
    }
    // The minimum lets the list shrink but never grow; growing it would append null pointers,
    // which templateList() dereferences.
    list.resize(std::min<std::size_t>(list.size(), 30));
    kit::Json reply = okReply();
    reply["templates"] = templateList(list);
    return reply;
}

kit::Json TemplateCatalog::newsList() const
{
    std::lock_guard lock(m_mutex);
    kit::Json groups = kit::Json::array();
    for (const kit::Json& group : m_news) {
        std::vector<const Template*> list;
        for (const kit::Json& id : kit::readList(group, "templates")) {
            // Ids that do not convert or match no template are skipped, and the rest keep the
            // order the group lists them in.
            auto tid = kit::jsonToInt64(id);
            for (const Template& t : m_templates) {
                if (tid && t.id == *tid)
                    list.push_back(&t);
            }
        }
        // update_num counts the templates found, not the ids listed: ids 4, 9 and 99 with no
        // template 99 give 2.
        groups.push_back({{"update_num", list.size()}, {"update_time", kit::readText(group, "update_time")}, {"templates", templateList(list)}});
    }
    kit::Json reply = okReply();
    reply["news"] = groups;
    reply["announce"] = m_announce;
    return reply;
}

kit::Json TemplateCatalog::click(std::int64_t templateId)
{
    std::lock_guard lock(m_mutex);
    for (Template& t : m_templates) {
        if (t.id == templateId) {
            // The new count lives only in memory; the next load() starts again from the fixture's
            // number.
            ++t.num;
            return okReply();
        }
    }
    return refusal("模板不存在");
}

kit::Json TemplateCatalog::animation(bool popular, std::int64_t cursor) const
{
    std::lock_guard lock(m_mutex);
    auto list = ordered(select([](const Template& t) { return t.gif; }), popular ? 0 : 1);
    std::vector<std::int64_t> ids;
    for (const Template* t : list)
        ids.push_back(t->id);
    // Paging here goes by id and not by page number: the sorted ids and the client's cursor select
    // the slice, and the cursor for the next one is returned as last_id.
    Page page = pageAfter(ids, cursor, kAnimatedPageSize);
    std::vector<const Template*> chosen;
    // Turns the chosen ids back into templates in page order, so the sorting survives.
    for (std::int64_t id : page.ids) {
        for (const Template* t : list) {
            if (t->id == id)
                chosen.push_back(t);
        }
    }
    kit::Json reply = okReply();
    reply["templates"] = templateList(chosen);
    reply["last_id"] = page.nextCursor;
    return reply;
}

kit::Json TemplateCatalog::recommend(long page) const
{
    if (page < 0)
        return refusal("页码不对");
    std::lock_guard lock(m_mutex);
    auto list = ordered(select([](const Template& t) { return t.recommended; }), 1);
    kit::Json reply = okReply();
    reply["templates"] = templateList(pageOf(list, page, kPageSize));
    return reply;
}

kit::Json TemplateCatalog::hotWords() const
{
    std::lock_guard lock(m_mutex);
    kit::Json reply = okReply();
    reply["tags"] = m_hotWords;
    return reply;
}

kit::Json TemplateCatalog::search(const std::string& words) const
{
    // An empty string is found in every text, so without this check the search would match the
    // whole catalogue.
    if (words.empty())
        return refusal("请输入要搜索的内容");
    if (!isAcceptableText(words))
        return unacceptableText();
    std::lock_guard lock(m_mutex);
    std::vector<const Template*> list;
    for (const Template& t : m_templates) {
        // Becomes true if the template's own label has the words in its name, so a search for a
        // label's name also brings up templates that do not mention it themselves.
        bool labelMatches = false;
        for (const Category& c : m_categories) {
            for (const Label& l : c.labels)
                labelMatches = labelMatches || (l.id == t.label && l.name.find(words) != std::string::npos);
        }
        if (labelMatches || t.title.find(words) != std::string::npos || t.text.find(words) != std::string::npos)
            list.push_back(&t);
    }
    list = ordered(std::move(list), 0);
    // Cut only after sorting, so the 60 kept are the most used matches.
    list.resize(std::min<std::size_t>(list.size(), 60));
    kit::Json reply = okReply();
    reply["templates"] = templateList(list);
    return reply;
}

} // namespace mirel::server
