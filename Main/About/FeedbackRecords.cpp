/*
 * Turns the service's JSON records into FeedBackModel objects, dropping a record whole when a
 * checked key has the wrong kind. Text keys are checked first, then the time is parsed, and only
 * then is the model built.
 */
#include "Main/About/FeedbackRecords.h"

#include <charconv>
#include <climits>

namespace mirel {

namespace {

bool feedbackTextFits(const kit::Json& record, const char* key)
{
    auto it = record.find(key);
    return it == record.end() || it->is_null() || it->is_string();
}

// The time in milliseconds, 0 when absent; nothing when it is not a time.
std::optional<std::int64_t> feedbackTime(const kit::Json& record)
{
    auto it = record.find("created_at");
    if (it == record.end() || it->is_null())
        return 0;
    // Unsigned values are held back for the branch below, since those above INT64_MAX do not fit
    // the result.
    if (it->is_number_integer() && !it->is_number_unsigned())
        return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be consumed: "1700" gives 1700, while "17a" stops early and is
        // refused, as is a number too large for 64 bits.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }
    // Fractions such as 1.5, booleans, arrays and objects end here.
    return std::nullopt;
}

} // namespace

std::shared_ptr<FeedBackModel> feedbackModelFromRecord(const kit::Json& record)
{
    if (!record.is_object())
        return nullptr;
    if (!feedbackTextFits(record, "content") || !feedbackTextFits(record, "type") || !feedbackTextFits(record, "pic_id"))
        return nullptr;
    auto time = feedbackTime(record);
    if (!time)
        return nullptr;
    auto model = FeedBackModel::initWithDictionary(record);
    // Stores the checked time over whatever the dictionary set; an absent or null time becomes 0.
    model->created_at = *time;
    return model;
}

std::vector<std::shared_ptr<FeedBackModel>> feedbackModelsFromRecords(const kit::Json& records)
{
    std::vector<std::shared_ptr<FeedBackModel>> out;
    if (!records.is_array())
        return out;
    for (const auto& record : records) {
        // Skips refused records and keeps the others in their order.
        if (auto model = feedbackModelFromRecord(record))
            out.push_back(std::move(model));
    }
    return out;
}

} // namespace mirel
