/*
 * Turns server replies and thread models into the viewer's rows and answers questions about a row
 * whatever model it holds. The builders drop null or pictureless items, and absentFrom then
 * filters a new page against the list by identity. Rows hold shared pointers, so a picture set
 * through one row shows in every list holding the same model until ownCopies separates them.
 */
#include "Main/Preview/PreviewRows.h"

#include "Main/Support/PictureAddress.h"

#include <set>

namespace mirel::PreviewRows {

std::string loadAddress(const PreviewRow& row)
{
    if (auto* feed = std::get_if<std::shared_ptr<NewPictureModel>>(&row))
        return *feed ? pictureAddress((*feed)->url, PictureHosts::PictureHostOnly) : std::string();
    if (auto* local = std::get_if<std::shared_ptr<LocalSaveModelPicModel>>(&row))
        return *local ? (*local)->imageUrl : std::string();
    // The two checks above leave only this alternative, so std::get cannot throw here; a fourth
    // kind in PreviewRow would need its own branch first.
    auto& thread = std::get<std::shared_ptr<DuelDetailComListModel>>(row);
    return thread ? pictureAddress(thread->emotionString) : std::string();
}

std::string shownAddress(const PreviewRow& row)
{
    if (auto* feed = std::get_if<std::shared_ptr<NewPictureModel>>(&row))
        return *feed ? (*feed)->url : std::string();
    if (auto* local = std::get_if<std::shared_ptr<LocalSaveModelPicModel>>(&row))
        return *local ? (*local)->imageUrl : std::string();
    auto& thread = std::get<std::shared_ptr<DuelDetailComListModel>>(row);
    return thread ? pictureAddress(thread->emotionString) : std::string();
}

kit::ImagePtr image(const PreviewRow& row)
{
    return std::visit([](const auto& model) { return model ? model->img : nullptr; }, row);
}

void setImage(const PreviewRow& row, kit::ImagePtr picture)
{
    // The row is const but the model it points to is not, so this changes the picture for every
    // holder of that model.
    std::visit([&](const auto& model) {
        if (model)
            model->img = picture;
    }, row);
}

std::string identity(const PreviewRow& row)
{
    if (auto* feed = std::get_if<std::shared_ptr<NewPictureModel>>(&row))
        return *feed ? "id:" + std::to_string((*feed)->picId) : std::string();
    if (auto* local = std::get_if<std::shared_ptr<LocalSaveModelPicModel>>(&row))
        return *local ? (*local)->imageName : std::string();
    return loadAddress(row);
}

PreviewList absentFrom(const PreviewList& present, PreviewList fresh)
{
    // Seeding with the present rows lets one insert test cover both lists: with id:5 present,
    // fresh ids 5, 7, 7 yield a single 7. Rows without an identity share the empty string, so at
    // most one of them passes.
    std::set<std::string> seen;
    for (const auto& row : present)
        seen.insert(identity(row));
    PreviewList out;
    for (auto& row : fresh)
        if (seen.insert(identity(row)).second)
            out.push_back(std::move(row));
    return out;
}

PreviewList ownCopies(const PreviewList& rows)
{
    PreviewList out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back(std::visit([](const auto& model) -> PreviewRow {
            using Model = typename std::decay_t<decltype(model)>::element_type;
            // A null row becomes an empty model rather than being dropped, so positions in the
            // copy still match the opener's index.
            return model ? std::make_shared<Model>(*model) : std::make_shared<Model>();
        }, row));
    return out;
}

FeedPage feedPage(const kit::Json& reply)
{
    FeedPage page;
    std::int64_t last = 0;
    if (auto news = reply.find("news"); news != reply.end() && news->is_array()) {
        for (const auto& entry : *news) {
            if (!entry.is_object())
                continue;
            auto model = NewPictureModel::initWithDictionary(entry);
            if (!model || model->url.empty())
                continue;
            // Only kept items move the cursor: ids 90, 80, then 70 without a url leave it at 80.
            last = model->picId;
            page.rows.push_back(model);
        }
    }
    auto end = kit::jsonInt64(reply, "last_id");
    // A last_id of -1 is passed on as the cursor, while a zero, positive or absent one gives way
    // to the last kept id, or 0 when no item was kept.
    page.cursor = end && *end < 0 ? *end : last;
    return page;
}

namespace {

void addDiscussionRows(PreviewList& rows, const ModelList<DisCussPicCommentModel>& items)
{
    for (const auto& item : items) {
        if (!item || item->emotionsStr.empty())
            continue;
        auto row = std::make_shared<DuelDetailComListModel>();
        row->emotionString = item->emotionsStr;
        row->emotionStringMemoryCache = item->emotionStringMemoryCache;
        rows.push_back(row);
    }
}

} // namespace

PreviewList discussionRows(const ModelList<DisCussPicCommentModel>* head, const DuelingDetailRequestNetwork::ReplyItems& replies)
{
    PreviewList rows;
    if (head)
        addDiscussionRows(rows, *head);
    for (const auto& reply : replies)
        addDiscussionRows(rows, reply);
    return rows;
}

PreviewList threadRows(const std::optional<ModelList<DuelDetailComListModel>>& rows)
{
    PreviewList out;
    if (rows) {
        // These rows share the thread's own models, unlike discussionRows, which builds new ones.
        for (const auto& row : *rows)
            if (row && !row->emotionString.empty())
                out.push_back(row);
    }
    return out;
}

} // namespace mirel::PreviewRows
