#pragma once

#include "Kit/Core/Json.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kit {

// The dictionary-to-object mapper. A model lists each of its fields once, with the key spelled
// like the field and the typed member it fills:
//
//     template<class Map> void mapFields(Map& map)
//     {
//         map("title", title);
//         map("num", num);
//     }
//
// mapJson(model, dictionary) then fills every listed field whose key holds a usable value.
// A missing key, null, or a value of a kind the field cannot hold leaves the field as it was,
// so a reply of the wrong shape never puts a wrong type into a model. Numbers fill integer,
// floating-point and flag fields, and so do texts that spell a number; integers keep all 64
// bits (an id above 2^53 stays exact) and one that does not fit its field is refused. A Json
// field takes a list, left as decoded. A shared_ptr to another mapped model takes a dictionary
// and becomes that model.

// Value conversions, shared by the mapper and the models' own readings of their short keys.
// Integers: JSON integers in range, integral-or-not finite floats (truncated), flags as 0 and 1,
// and texts that spell a number. Anything else gives nothing.
std::optional<std::int64_t> jsonToInt64(const Json& value);
std::optional<double> jsonToDouble(const Json& value);
// Flags: true/false, any number (non-zero is true), a text that spells a number, "true"/"false".
std::optional<bool> jsonToFlag(const Json& value);
std::optional<std::string> jsonToText(const Json& value);

// Whether the dictionary holds the key at all (null counts as held).
bool jsonHasKey(const Json& object, std::string_view key);

// Readings of one key that give the value a model keeps when the key is absent or unusable:
// 0, NO, the empty text, an empty list.
std::int64_t readInt64(const Json& object, std::string_view key);
long readInteger(const Json& object, std::string_view key);
bool readFlag(const Json& object, std::string_view key);
std::string readText(const Json& object, std::string_view key);
// The list under key, or an empty list when there is none.
const Json& readList(const Json& object, std::string_view key);
// The dictionary under key, or an empty dictionary when there is none.
const Json& readObject(const Json& object, std::string_view key);

class JsonMapper {
public:
    explicit JsonMapper(const Json& dictionary)
        : m_dictionary(dictionary)
    {
    }

    template<class T>
    void operator()(std::string_view key, T& field) const
    {
        const Json& value = jsonValue(m_dictionary, key);
        if (value.is_null())
            return;
        assign(value, field);
    }

private:
    static void assign(const Json& value, bool& field)
    {
        if (auto flag = jsonToFlag(value))
            field = *flag;
    }

    template<std::integral T>
        requires(!std::is_same_v<T, bool>)
    static void assign(const Json& value, T& field)
    {
        auto number = jsonToInt64(value);
        if (!number)
            return;
        // A value the field cannot hold leaves it as it is; a negative one still fills a
        // narrow signed field.
        if (!std::in_range<T>(*number))
            return;
        field = static_cast<T>(*number);
    }

    template<std::floating_point T>
    static void assign(const Json& value, T& field)
    {
        if (auto number = jsonToDouble(value))
            field = static_cast<T>(*number);
    }

    static void assign(const Json& value, std::string& field)
    {
        if (value.is_string())
            field = value.get<std::string>();
    }

    static void assign(const Json& value, Json& field)
    {
        if (value.is_array())
            field = value;
    }

    template<class M>
    static void assign(const Json& value, std::shared_ptr<M>& field)
    {
        if constexpr (requires(M& model, JsonMapper& map) { model.mapFields(map); }) {
            if (!value.is_object())
                return;
            auto model = std::make_shared<M>();
            JsonMapper inner(value);
            model->mapFields(inner);
            field = std::move(model);
        }
    }

    const Json& m_dictionary;
};

// Fills the model's listed fields from the dictionary (nothing happens when it is not one).
template<class Model>
void mapJson(Model& model, const Json& dictionary)
{
    if (!dictionary.is_object())
        return;
    JsonMapper map(dictionary);
    model.mapFields(map);
}

} // namespace kit
