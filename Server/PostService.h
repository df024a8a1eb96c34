#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Server/CommunityData.h"
#include "Server/DecodeAllowance.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::server {

// What users write: picture uploads (kept in files, served under /pic/up/), new posts,
// replies, the nickname, the avatar, reports and blocks.
class PostService {
public:
    static constexpr std::size_t kMaxUploadBytes = 10 * 1024 * 1024;
    // The app's upload form carries its picture twice, as a field and as a file part, beside a
    // few short fields: the body a picture at the cap needs.
    static constexpr std::size_t kMaxUploadFormBytes = 2 * kMaxUploadBytes + 64 * 1024;
    // An upload is checked a frame at a time on one canvas, so what it holds at once is one
    // frame, however many it has; what its frames bound is the processor time the check takes,
    // counted in the pixels it touches (checkPixels) and paid for by the file's bytes: at most
    // the floor plus so many a byte, and never past the ceiling. A few bytes declaring billions
    // of pixels get the floor's worth (what the largest animation of a few bytes always could);
    // a 30-s 1080p screen recording of whole frames (300 frames, 622 million pixels, about
    // 1.6 MB) passes, as does one whose later frames are small; the ceiling's check costs a few
    // seconds of processor time (docs/FIGURES.md).
    static constexpr std::int64_t kCheckPixelsFloor = 120'000'000;
    static constexpr std::int64_t kCheckPixelsPerByte = 1024;
    static constexpr std::int64_t kMaxCheckPixels = 700'000'000;
    static std::int64_t checkPixelsAllowed(std::size_t bytes);
    // The pixels reading a GIF's frames touches: its canvas once, every pixel each frame
    // declares (decoded wherever it lands), and the whole canvas again for each frame that
    // restores the one before (the reader keeps a copy of it).
    static std::int64_t checkPixels(const kit::GifFrameReader::Layout& layout);
    // A frame, and a side, of a picture read whole. A baseline JPEG of more (a camera's 48 or 64
    // megapixels, a panorama of 16000 x 4000) is read row by row at 1/8 of its size, so any side
    // the format allows is taken, and the frame limit weighs the reduced read.
    static constexpr int kMaxSide = 8192;
    static constexpr std::int64_t kMaxFramePixels = 16'000'000;
    static constexpr int kMaxFrames = 500;
    // What an upload over the size limits (bytes or pixels) is told.
    static constexpr const char* kTooLarge = "图片太大，请换一张";
    // What an upload is told when the server cannot take it now (its decodes, or the room for
    // unclaimed uploads, are full).
    static constexpr const char* kBusy = "服务器忙，请稍后再试";
    // What an upload is told when the server's disk is full: no retry mends that, so it is not
    // told the server is busy.
    static constexpr const char* kDiskFull = "服务器的存储空间已满，暂时不能上传图片";
    // What an upload past its client address's share of the disk is told.
    static constexpr const char* kAddressDiskFull = "你所在网络的图片存储空间已满，暂时不能上传图片";
    // What an upload is told when the users of its sender's address who have uploads waiting to
    // be posted already fill the address's share of the user table (Community::kMaxDeviceUsers).
    static constexpr const char* kAddressWaitingFull = "这个网络等待发表的图片太多了，请稍后再试";
    // The uploader's place went to a newcomer while their picture was checked.
    static constexpr const char* kSignedOut = "登录已失效，请重新登录后再上传";
    // A discussion carries up to 20 pictures; a picture duel or a picture request up to 8.
    static constexpr std::size_t maxPictures(long kind) { return kind == 3 ? 20 : 8; }

    // pictureBase is the picture host's address ("http://host/pic/"), for "full_url"; address is
    // the client's, for its share of the decodes.
    static kit::Json upload(CommunityData& data, std::int64_t viewer, const std::string& address, std::optional<std::string> bytes,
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
    // What the server lets the upload `bytes` cost it to decode: the kit's limits, tighter, its
    // composed pixels by its size. A JPEG of more pixels or longer sides than a frame may have is
    // read at a reduced size when it can be (jpegReadsReduced), and may have any side then.
    static kit::DecodeLimits uploadLimits(std::string_view bytes);
    // Whether the check, and the copies, read `bytes` at 1/8 of its size.
    static bool readsReduced(std::string_view bytes);

    // What an upload's headers declare, read before any decode and without decoding a pixel:
    // whether it is over the limits (its size; for a GIF its frames, each frame's area and what
    // checking them costs), and how many of a GIF's frames were walked to tell. The walk ends one
    // frame past the frame limit, however many the file holds; a picture within the limits may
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
