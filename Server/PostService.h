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
    // A discussion carries up to 20 pictures; a picture duel or a picture request up to 8.
    static constexpr std::size_t maxPictures(long kind) { return kind == 3 ? 20 : 8; }

    // pictureBase is the picture host's address ("http://host/pic/"), for "full_url".
    static kit::Json upload(CommunityData& data, std::int64_t viewer, const std::optional<std::string>& bytes, const std::string& pictureBase);
    static kit::Json addPost(CommunityData& data, std::int64_t viewer, std::int64_t themeId, const std::string& title,
        const std::string& content, const std::string& pics, long kind);
    // theme/topic/<id>/comment/add asks that the user follows the theme; bbs/post/<id>/comment does not.
    static kit::Json addComment(CommunityData& data, std::int64_t viewer, std::int64_t topicId, std::optional<std::int64_t> themeId,
        std::int64_t responseId, const std::string& urls, const std::string& content);
    static kit::Json setName(CommunityData& data, std::int64_t viewer, const std::string& name);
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
