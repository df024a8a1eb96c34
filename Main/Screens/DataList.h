#pragma once

#include <any>
#include <memory>
#include <vector>

namespace mirel {

// The rows of a paged list: whatever models the owning screen puts in (usually
// std::shared_ptr<SomeModel>). Shared, so a screen and its list can hold the same array.
using DataList = std::vector<std::any>;
using DataListPtr = std::shared_ptr<DataList>;

// The row at `index` as a T, or none when it is out of range or of another kind.
template <class T>
std::shared_ptr<T> dataListItem(const DataList& list, std::size_t index)
{
    if (index >= list.size())
        return nullptr;
    if (auto* p = std::any_cast<std::shared_ptr<T>>(&list[index]))
        return *p;
    return nullptr;
}

} // namespace mirel
