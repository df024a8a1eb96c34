#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Property-list files whose root is an array of texts (XML or binary on reading, XML on
// writing), through libplist. Texts are data: the writer escapes them, so a word such as
// "</string>" comes back as it went in.

// The largest file read; a bigger one is refused unread.
inline constexpr std::uintmax_t propertyListSizeLimit = 1 << 20;

// The texts of a property list held in memory, in order; the same refusals as the file reader.
std::expected<std::vector<std::string>, std::string> parseStringArrayPropertyList(std::string_view bytes);

// The texts of the file in order. An error for a missing, unreadable, oversized or malformed
// file, and for a root that is not an array or an element that is not a text.
std::expected<std::vector<std::string>, std::string> readStringArrayPropertyList(const std::filesystem::path& path);

// Writes the whole array, atomically (a temporary file renamed over the target).
std::expected<void, std::string> writeStringArrayPropertyList(const std::filesystem::path& path, const std::vector<std::string>& texts);

} // namespace kit
