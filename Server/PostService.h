#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Graphics/DecodeOptions.h"
#include "Server/CommunityData.h"
#include "Server/DecodeAllowance.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mirel::server {

// What users write: picture uploads (kept in files, served under /pic/up/), new posts,
// replies, the nickname, the avatar, reports and blocks.
class PostService {
public:
    static constexpr std::size_t kMaxUploadBytes = 10 * 1024 * 1024;
    // An upload is checked a frame at a time on one canvas, so what it holds at once is one
    // frame, however many it has; what its frames bound is the processor time the check takes.
    // Each frame is composed onto the canvas (counted as the whole canvas, which clearing or
    // restoring may touch) and every pixel it declares is decoded: each of those totals is held
    // within this many pixels. An everyday reaction GIF (480 x 480, 200 frames: 46 million)
    // passes with room to spare; the largest that passes costs up to about 1.8 s of processor
    // time (docs/FIGURES.md).
    static constexpr std::int64_t kMaxUploadComposedPixels = 120'000'000;
    // What an upload over the size limits (bytes or pixels) is told.
    static constexpr const char* kTooLarge = "图片太大，请换一张";
    // What an upload is told when the server cannot take it now (its decodes, or the room for
    // unclaimed uploads, are full).
    static constexpr const char* kBusy = "服务器忙，请稍后再试";
    // What an upload is told when the server's disk is full: no retry mends that, so it is not
    // told the server is busy.
    static constexpr const char* kDiskFull = "服务器的存储空间已满，暂时不能上传图片";
    // A discussion carries up to 20 pictures; a picture duel or a picture request up to 8.
    static constexpr std::size_t maxPictures(long kind) { return kind == 3 ? 20 : 8; }

    // pictureBase is the picture host's address ("http://host/pic/"), for "full_url"; address is
    // the client's, for its share of the decodes.
    static kit::Json upload(CommunityData& data, std::int64_t viewer, const std::string& address, const std::optional<std::string>& bytes,
        const std::string& pictureBase);
    // What a post or a reply too soon after the writer's others is told (Community::mayWrite);
    // too soon after its address's, CommunityData::kAddressTooFast.
    static constexpr const char* kTooFast = "发得太快了，请稍后再试";
    // Posts and replies name pictures the writer may name (CommunityData::mayNamePicture); they
    // are paced by `address` and the writer, and charged to both in the ledger.
    static kit::Json addPost(CommunityData& data, std::int64_t viewer, const std::string& address, std::int64_t themeId,
        const std::string& title, const std::string& content, const std::string& pics, long kind);
    // theme/topic/<id>/comment/add asks that the user follows the theme; bbs/post/<id>/comment does not.
    static kit::Json addComment(CommunityData& data, std::int64_t viewer, const std::string& address, std::int64_t topicId,
        std::optional<std::int64_t> themeId, std::int64_t responseId, const std::string& urls, const std::string& content);
    // Renames are paced by the client's address (Community::mayRename).
    static kit::Json setName(CommunityData& data, std::int64_t viewer, const std::string& address, const std::string& name);
    static kit::Json setAvatar(CommunityData& data, std::int64_t viewer, const std::string& avatarUrl);
    // Reports and blocks are charged to the user and `address` in the ledger (CommunityData::charge).
    static kit::Json report(CommunityData& data, std::int64_t viewer, const std::string& address, std::int64_t topicId, const std::string& examId,
        const std::string& examName);
    static kit::Json blockUser(CommunityData& data, std::int64_t viewer, const std::string& address, const std::string& blockUid);
    static kit::Json blockPicture(CommunityData& data, std::int64_t viewer, const std::string& address, const std::string& blockUrl);

    // What upload decodes share, across every server in the process.
    static DecodeAllowance& decodeAllowance();
    // What the server lets an upload cost it to decode: the kit's limits, tighter. A JPEG of more
    // pixels than a frame may hold is read at a reduced size when it can be (jpegReadsReduced).
    static kit::DecodeLimits uploadLimits();

    // What an upload's headers declare, read before any decode and without decoding a pixel:
    // whether it is over the limits (its size; for a GIF its frames, each frame's area and the
    // composed totals), and how many of a GIF's frames were walked to tell. The walk ends one
    // frame past what the limits allow, however many the file holds; a picture within them may
    // still be damaged.
    struct Declared {
        bool overLimits = false;
        int framesWalked = 0;
    };
    static Declared declared(const std::string& bytes);

    // The picture kind of some bytes by their signature: "png", "jpg", "gif", or nothing.
    static std::optional<std::string> pictureKind(const std::string& bytes);
};

} // namespace mirel::server
