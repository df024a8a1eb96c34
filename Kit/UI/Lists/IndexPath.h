#pragma once

#include <compare>
#include <cstddef>
#include <string>

namespace kit {

// A row (or item) within a section of a table or collection view. Ordered by section, then row.
struct IndexPath {
    std::size_t section = 0;
    std::size_t row = 0;

    static IndexPath forRow(std::size_t row, std::size_t section) { return {section, row}; }
    static IndexPath forItem(std::size_t item, std::size_t section) { return {section, item}; }
    // Collections speak of items; the number is the same.
    std::size_t item() const { return row; }

    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;

    std::string description() const { return "[" + std::to_string(section) + "," + std::to_string(row) + "]"; }
};

} // namespace kit
