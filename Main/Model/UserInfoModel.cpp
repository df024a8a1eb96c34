/*
 * Reads the user's record key by key, accepting ids as numbers or as decimal texts.
 */
#include "Main/Model/UserInfoModel.h"

#include <charconv>

namespace mirel {

namespace {
std::optional<std::int64_t> int64Value(const kit::Json& dictionary, const char* key)
{
    if (auto number = kit::jsonInt64(dictionary, key))
        return number;
    // Ids sometimes come as decimal texts.
    if (auto text = kit::jsonString(dictionary, key)) {
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The whole text must parse: "42" gives 42, while "42a" or a number beyond 64 bits gives
        // nothing.
        if (ec == std::errc() && end == text->data() + text->size())
            return value;
    }
    return std::nullopt;
}
} // namespace

std::shared_ptr<UserInfoModel> UserInfoModel::fromDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<UserInfoModel>();
    if (auto id = int64Value(dictionary, "userInfoModelId"))
        model->userInfoModelId = *id;
    if (auto name = kit::jsonString(dictionary, "name"))
        model->name = *name;
    if (auto avatar = kit::jsonString(dictionary, "avatar"))
        model->avatar = *avatar;
    // Runs last and assigns unconditionally, so "id" wins over "userInfoModelId", and without a
    // usable "id" the result is 0.
    model->userInfoModelId = int64Value(dictionary, "id").value_or(0);
    return model;
}

} // namespace mirel
