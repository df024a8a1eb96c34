#pragma once

#include <cstdint>
#include <string>

namespace mirel {

// One row of the board chooser: where a new post can go.
class SelectPlaceModel {
public:
    std::string titleStr;
    std::string bbsImageUrl; // the board's cover (theme rows only)
    bool select = false;     // the row carries the check mark
    std::int64_t themeId = 0; // 1 for the square
};

} // namespace mirel
