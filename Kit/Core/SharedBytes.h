#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kit {

// A picture file's bytes shared, never changed, among those that hold them: a download's
// callers, the disk store's pending write, a screen and the work it hands them to. Handing them
// on costs no copy.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The bytes as text for the decoders (empty for none).
inline std::string_view bytesView(const SharedBytes& bytes)
{
    return bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : std::string_view();
}

} // namespace kit
