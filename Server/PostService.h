#pragma once

#include "Kit/Core/Json.h"
#include "Server/CommunityData.h"
#include "Server/DecodeAllowance.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mirel::server {

// What users write: picture uploads (kept in memory, served under /pic/up/), new posts,
// replies, the nickname, the avatar, reports and blocks.
class PostService {
public:
    static constexpr std::size_t kMaxUploadBytes = 10 * 1024 * 1024;
    // The most pixels one upload may cost to decode: all its frames' areas together, as each is
    // kept and as each is read.
    static constexpr std::int64_t kMaxUploadPixels = 24'000'000;
    // What an upload over the size limits (bytes or pixels) is told.
    static constexpr const char* kTooLarge = "图片太大，请换一张";
    // A discussion carries up to 20 pictures; a picture duel or a picture request up to 8.
    static constexpr std::size_t maxPictures(long kind) { return kind == 3 ? 20 : 8; }

    // pictureBase is the picture host's address ("http://host/pic/"), for "full_url"; address is
    // the client's, for its share of the decodes.
    static kit::Json upload(CommunityData& data, std::int64_t viewer, const std::string& address, const std::optional<std::string>& bytes,
        const std::string& pictureBase);
    static kit::Json addPost(CommunityData& data, std::int64_t viewer, std::int64_t themeId, const std::string& title,
        const std::string& content, const std::string& pics, long kind);
    // theme/topic/<id>/comment/add asks that the user follows the theme; bbs/post/<id>/comment does not.
    static kit::Json addComment(CommunityData& data, std::int64_t viewer, std::int64_t topicId, std::optional<std::int64_t> themeId,
        std::int64_t responseId, const std::string& urls, const std::string& content);
    // Renames are paced by the client's address (Community::mayRename).
    static kit::Json setName(CommunityData& data, std::int64_t viewer, const std::string& address, const std::string& name);
    static kit::Json setAvatar(CommunityData& data, std::int64_t viewer, const std::string& avatarUrl);
    static kit::Json report(CommunityData& data, std::int64_t viewer, std::int64_t topicId, const std::string& examId, const std::string& examName);
    static kit::Json blockUser(CommunityData& data, std::int64_t viewer, const std::string& blockUid);
    static kit::Json blockPicture(CommunityData& data, std::int64_t viewer, const std::string& blockUrl);

    // What upload decodes share, across every server in the process.
    static DecodeAllowance& decodeAllowance();

    // The picture kind of some bytes by their signature: "png", "jpg", "gif", or nothing.
    static std::optional<std::string> pictureKind(const std::string& bytes);
};

} // namespace mirel::server
