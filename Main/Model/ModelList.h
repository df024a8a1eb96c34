#pragma once

#include <memory>
#include <vector>

namespace mirel {

// A list of models as the wrappers hand them to screens.
template<class T>
using ModelList = std::vector<std::shared_ptr<T>>;

} // namespace mirel
