#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Graphics/Image.h"
#include "Main/Network/ServerReply.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mirel {

// Requests for what users write: picture uploads to the storage host, new posts, replies, the
// nickname, the avatar, reports and blocks. Every operation ends in exactly one callback on the
// main thread: (YES, reply) when "rt" is 1; (NO, reply) for any other reply, its "message"
// saying why; (NO, error) after a transport failure, or when an upload has no picture or cannot
// encode it (then nothing is sent).
class PostbbsModel {
public:
    using Block = std::function<void(bool success, const ReplyResult& result)>;

    // Uploads a picture: an animated one as a looping GIF of its frames, a still one as JPEG at
    // quality 0.5. The upload reply carries "file_path" and "full_url".
    static void postbbsImage(const kit::ImagePtr& image, Block withBlock);
    // Uploads the picture's own data unchanged when given (an animated GIF stays as it is), else
    // the picture as JPEG at quality 0.5. A missing picture uploads nothing, even with data.
    static void postbbsImage(const kit::ImagePtr& image, std::optional<std::string> withNSData, Block withBlock);
    // Uploads the data unchanged.
    static void postbbsImageData(std::optional<std::string> data, Block withBlock);
    // POST "theme/<theme>/topic/add". A successful reply's "hint" replaces its "message".
    static void postbbsWithTitle(const std::string& title, const std::string& withComment, const std::string& withImageUrls,
        std::int64_t withThemeId, long withBBStype, Block WithBlock);
    // POST "theme/topic/<topic>/comment/add"; "bbs_new_comment" is logged before a success is reported.
    static void newApiPostbbsComment(const std::string& comment, std::int64_t withThemeId, std::int64_t withTopicId,
        std::int64_t toResponseId, const std::string& withImageUrls, Block withBlock);
    // POST "bbs/post/<topic>/comment".
    static void postbbsComment(const std::string& comment, std::int64_t withTopicId, std::int64_t toResponseId,
        const std::string& withImageUrls, Block withBlock);
    // POST "user/name"; "bbs_modify_name_succ" with the name is logged before a success is reported.
    static void postUserName(const std::string& name, Block withBlock);
    // Uploads the picture, then POST "user/avatar" with the upload's "file_path". A failed upload
    // is reported as it came and nothing more is sent.
    static void postUserAvatar(const kit::ImagePtr& image, Block withBlock);
    // POST "bbs/post/<topic>/inform" with the reported user.
    static void postReportTopicId(std::int64_t topicId, std::int64_t withUserId, const std::string& withUserName, Block withBlock);
    // POST "/user/block/user" and "/user/block/emotion".
    static void postScreenUserwithUserId(std::int64_t userId, Block withBlock);
    static void postScreenEmojiwithEmojiUrl(const std::string& emojiUrl, Block withBlock);

    // The reply handling, callable without the network (tests, the reply fuzzer).
    static void commonReply(const ReplyResult& result, const Block& block);
    static void newPostReply(const ReplyResult& result, const Block& block);
    // The bytes an upload of this picture sends: a GIF of an animated picture's frames, else a
    // JPEG at quality 0.5; nullopt when neither can be made.
    static std::optional<std::string> uploadBytes(const kit::Image& image);
};

} // namespace mirel
