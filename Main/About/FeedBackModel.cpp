/*
 * Turns the JSON records of a feedback conversation into FeedBackModel values. fromConversation()
 * passes each array element to fromRecord(), which reads the keys through two helpers that return
 * false for a value of the wrong kind. One such value drops its record, while the rest of the
 * conversation is kept in order.
 */
#include "Main/About/FeedBackModel.h"

#include <charconv>

namespace mirel {

namespace {

// Absent or null: fine, nothing. A string: its text. Anything else: the record is refused.
bool feedbackText(const kit::Json& record, const char* key, std::optional<std::string>& out)
{
    auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

// Returns false to refuse the record. An absent or null time leaves out as it was, which is 0 for
// a fresh model.
bool feedbackTime(const kit::Json& record, std::int64_t& out)
{
    auto it = record.find("created_at");
    if (it == record.end() || it->is_null())
        return true;
    if (it->is_number_integer()) {
        out = it->get<std::int64_t>();
        return true;
    }
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX))
            return false;
        out = static_cast<std::int64_t>(value);
        return true;
    }
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The number must take up the whole text: "1500" reads as 1500, while "1500x", " 1500" and
        // a value beyond 64 bits are refused.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return false;
        out = value;
        return true;
    }
    return false;
}

} // namespace

std::optional<FeedBackModel> FeedBackModel::fromRecord(const kit::Json& record)
{
    if (!record.is_object())
        return std::nullopt;
    FeedBackModel model;
    std::optional<std::string> type;
    if (!feedbackText(record, "content", model.content) || !feedbackText(record, "type", type)
        || !feedbackText(record, "pic_id", model.pic_id) || !feedbackTime(record, model.created_at))
        return std::nullopt;
    // A record without a type is kept with an empty one, so isUserReply() is false for it.
    model.type = type.value_or("");
    return model;
}

std::vector<FeedBackModel> FeedBackModel::fromConversation(const kit::Json& records)
{
    std::vector<FeedBackModel> out;
    // Anything but an array gives an empty conversation, not an error.
    if (!records.is_array())
        return out;
    for (const auto& record : records) {
        if (auto model = fromRecord(record))
            out.push_back(std::move(*model));
    }
    return out;
}

} // namespace mirel
