#pragma once

#include "Kit/Core/JsonModel.h"

#include <memory>
#include <string_view>
#include <vector>

namespace mirel {

// A list of models as the wrappers hand them to screens.
template<class T>
using ModelList = std::vector<std::shared_ptr<T>>;

// The list under `key` of a reply or of a model's dictionary, each dictionary made into a model
// by `make`. Entries that are not dictionaries are left out, so a stray null or number in a
// reply never becomes an empty row.
template<class T, class Make>
ModelList<T> readModels(const kit::Json& dictionary, std::string_view key, Make make)
{
    ModelList<T> list;
    for (const kit::Json& entry : kit::readList(dictionary, key)) {
        if (entry.is_object())
            list.push_back(make(entry));
    }
    return list;
}

template<class T>
ModelList<T> readModels(const kit::Json& dictionary, std::string_view key)
{
    return readModels<T>(dictionary, key, &T::initWithDictionary);
}

} // namespace mirel
