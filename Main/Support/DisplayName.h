#pragma once

#include <string>
#include <string_view>

namespace mirel {

// A name or title from the server ready to show: the bidirectional controls (the Arabic letter
// mark, the left-to-right and right-to-left marks, embeddings, overrides and isolates) are taken
// out, so a name cannot turn the text around it backwards, and bytes that are not UTF-8 become
// U+FFFD, so no control can hide behind a malformed sequence.
std::string displayName(std::string_view name);

} // namespace mirel
