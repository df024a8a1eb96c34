#pragma once

#include "Kit/Net/PictureFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit::test {

// A picture's file as an act must take it: `bytes` byte for byte, from `address`.
PictureFile pictureFileOf(const std::string& bytes, const std::string& address);

// A second caller of `address`'s download, asked for its size only and past the cache, so it
// joins a download under way (it fetches nothing of its own then) and sees the file's bytes that
// download brought, holding them only weakly: whether anyone else still holds them once the
// picture has arrived can be watched. Start it while the download is under way.
class BroughtBytes {
public:
    explicit BroughtBytes(const std::string& address);
    // The download has answered this caller.
    bool heard() const { return m_state->heard; }
    // The bytes brought, while anyone holds them; null before they came and once they have gone.
    std::shared_ptr<const std::vector<std::uint8_t>> held() const { return m_state->bytes.lock(); }
    bool gone() const { return m_state->heard && m_state->bytes.expired(); }
    // A copy of the bytes as they came (no hold on them), to compare whenever.
    const std::string& seen() const { return m_state->seen; }

private:
    struct State {
        std::weak_ptr<const std::vector<std::uint8_t>> bytes;
        std::string seen;
        bool heard = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace kit::test
