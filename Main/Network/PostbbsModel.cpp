/*
 * Turns pictures and user-written text into POST requests and hands back a success flag with the
 * reply or error. Pictures are checked, encoded on a worker unless ready bytes came along, then
 * sent to the storage host; text goes straight to the API host. Both routes meet in post and come
 * back through commonReply or newPostReply. No state is kept between calls, so what a later step
 * needs travels in the closures. A picture must be uploaded before a post, comment or avatar can
 * name its address.
 */
#include "Main/Network/PostbbsModel.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/UIImageHelper.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/ReplyReader.h"

namespace mirel {

namespace {

using Handler = std::function<void(const ReplyResult&)>;

// A reply goes through resultOf, which turns a missing or non-object one into an error, and a
// transport error is wrapped as it is, so handlers see one type. The handler sits in both lambdas
// and must therefore be copyable.
void post(const std::string& base, const std::string& path, Params params, Handler handler)
{
    CSNetWokingConnect::requestPostImageWithURLForHeaderBaseUrl(base, path, std::move(params), "POST", LoginModel::storedTicket(),
        [handler](const std::optional<kit::Json>& reply) { handler(ReplyReader::resultOf(reply)); },
        [handler](const NetError& error) { handler(ReplyResult(error)); });
}

void postApi(const std::string& path, Params params, Handler handler)
{
    post(AppConfig::shared().apiBase, path, std::move(params), std::move(handler));
}

// A failure found before anything was sent still arrives like a reply would: later, on the main thread.
void failLater(const PostbbsModel::Block& block, long code, const std::string& description)
{
    NetError error = ReplyReader::localError(code, description);
    kit::dispatchMainAsync([block, error] {
        if (block)
            block(false, ReplyResult(error));
    });
}

// The bytes are moved, from the caller to the request's part: a braced list of parameters would
// copy them (its elements can only be copied out), megabytes on the main thread for a photo.
void sendUpload(std::string bytes, PostbbsModel::Block block)
{
    Params params;
    params.emplace("image", BinaryData {std::move(bytes)});
    post(AppConfig::shared().storageBase, "mobile/image/upload", std::move(params),
        [block](const ReplyResult& result) { PostbbsModel::commonReply(result, block); });
}

// Encodes on a worker (a long animation takes a while), then sends from the main thread. The
// callback is moved on, never copied: whatever it holds (a screen) must be let go on the main
// thread, not by the worker's closure once it has run.
void encodeAndUpload(kit::ImagePtr image, std::function<std::optional<std::string>(const kit::Image&)> encode, PostbbsModel::Block block)
{
    // mutable lets block be moved on into the inner lambda; a const closure would copy it. The
    // worker reads *image without a check, so callers must have run hasPicture first.
    kit::dispatchGlobalAsync(kit::QueuePriority::Default, [image, encode, block = std::move(block)]() mutable {
        auto bytes = encode(*image);
        kit::dispatchMainAsync([bytes = std::move(bytes), block = std::move(block)]() mutable {
            if (!bytes || bytes->empty()) {
                if (block)
                    block(false, ReplyResult(ReplyReader::localError(ReplyReader::kEncodingFailed, "图片无法编码，没有上传。")));
                return;
            }
            sendUpload(std::move(*bytes), block);
        });
    });
}

std::optional<std::string> jpegAtHalfQuality(const kit::Image& image)
{
    auto jpeg = kit::JpegCodec::encode(image.bitmap(), 0.5);
    if (!jpeg)
        return std::nullopt;
    return *jpeg;
}

// A null picture stops the chain before frames() and bitmap() are called on it. The upright
// picture serves this check alone; callers go on with the image they were given.
bool hasPicture(const kit::ImagePtr& image)
{
    kit::ImagePtr upright = UIImageHelper::fixOrientation(image);
    return upright && !upright->frames().empty() && !upright->bitmap().isEmpty();
}

void logEvent(std::string_view action, const std::string& message)
{
    LogRequestModel::postJsonLogWithAction(action, message, {});
}

} // namespace

// Falls through to the JPEG when the GIF encoder fails or gives no bytes, so an animated picture
// may still go out as a still one.
std::optional<std::string> PostbbsModel::uploadBytes(const kit::Image& image)
{
    if (image.isAnimated()) {
        // Every frame for an equal share of the picture's duration, looping endlessly.
        std::size_t count = image.frames().size();
        // A duration of 1.2 over 12 frames gives twelve delays of 0.1. count must be above zero;
        // on the upload path hasPicture has already turned away a picture without frames.
        std::vector<double> delays(count, image.duration() / static_cast<double>(count));
        if (auto gif = kit::GifEncoder::encode(image.frames(), delays, 0); gif && !gif->empty())
            return *gif;
    }
    return jpegAtHalfQuality(image);
}

// A transport error and a refusal both give false; the caller tells them apart by what the result
// holds. An empty block is skipped, since calling one throws.
void PostbbsModel::commonReply(const ReplyResult& result, const Block& block)
{
    if (block)
        block(ReplyReader::isSuccess(result), result);
}

void PostbbsModel::newPostReply(const ReplyResult& result, const Block& block)
{
    if (!ReplyReader::isSuccess(result)) {
        commonReply(result, block);
        return;
    }
    // The new-post screen shows a successful reply's "message": the server's hint is what the user reads.
    kit::Json reply = std::get<kit::Json>(result);
    // The edit is made on a copy, as the result is const. {"rt": 1, "message": "a", "hint": "b"}
    // arrives with "message" "b"; without "hint" it stays "a".
    if (reply.contains("hint"))
        reply["message"] = reply["hint"];
    if (block)
        block(true, ReplyResult(std::move(reply)));
}

void PostbbsModel::postbbsImage(const kit::ImagePtr& image, Block withBlock)
{
    if (!hasPicture(image)) {
        failLater(withBlock, ReplyReader::kNoPicture, "没有可以上传的图片。");
        return;
    }
    encodeAndUpload(image, [](const kit::Image& picture) { return uploadBytes(picture); }, std::move(withBlock));
}

// Empty data counts as none and falls back to encoding. The fallback is jpegAtHalfQuality, not
// uploadBytes, so an animated picture given without its data is sent as a still.
void PostbbsModel::postbbsImage(const kit::ImagePtr& image, std::optional<std::string> withNSData, Block withBlock)
{
    if (!hasPicture(image)) {
        failLater(withBlock, ReplyReader::kNoPicture, "没有可以上传的图片。");
        return;
    }
    if (withNSData && !withNSData->empty()) {
        sendUpload(std::move(*withNSData), std::move(withBlock));
        return;
    }
    encodeAndUpload(image, jpegAtHalfQuality, std::move(withBlock));
}

// Nothing decodes the data here: any non-empty bytes are sent, and absent or empty data is
// reported as kNoPicture.
void PostbbsModel::postbbsImageData(std::optional<std::string> data, Block withBlock)
{
    if (!data || data->empty()) {
        failLater(withBlock, ReplyReader::kNoPicture, "没有可以上传的图片。");
        return;
    }
    sendUpload(std::move(*data), std::move(withBlock));
}

// Ends in newPostReply, not commonReply, so that a success shows the server's hint. withImageUrls
// is sent as given and must already name stored pictures.
void PostbbsModel::postbbsWithTitle(const std::string& title, const std::string& withComment, const std::string& withImageUrls,
    std::int64_t withThemeId, long withBBStype, Block WithBlock)
{
    Params params{{"tp", std::int64_t{1}}, {"classify_id", std::int64_t{1}}, {"pics", withImageUrls}, {"title", title},
        {"content", withComment}, {"bbs_type", std::int64_t{withBBStype}}};
    postApi(kit::format("theme/%lld/topic/add", withThemeId), std::move(params), [WithBlock](const ReplyResult& result) { newPostReply(result, WithBlock); });
}

// The event is logged even without a block, because the test for one sits in commonReply.
void PostbbsModel::newApiPostbbsComment(const std::string& comment, std::int64_t withThemeId, std::int64_t withTopicId,
    std::int64_t toResponseId, const std::string& withImageUrls, Block withBlock)
{
    Params params{{"theme_id", withThemeId}, {"response_id", toResponseId}, {"urls", withImageUrls}, {"content", comment}};
    postApi(kit::format("theme/topic/%lld/comment/add", withTopicId), std::move(params), [withBlock](const ReplyResult& result) {
        if (ReplyReader::isSuccess(result))
            logEvent(LogAction::bbs_new_comment, "");
        commonReply(result, withBlock);
    });
}

// Logs the same event as newApiPostbbsComment, so the log does not tell the two paths apart.
void PostbbsModel::postbbsComment(const std::string& comment, std::int64_t withTopicId, std::int64_t toResponseId,
    const std::string& withImageUrls, Block withBlock)
{
    Params params{{"response_id", toResponseId}, {"urls", withImageUrls}, {"content", comment}};
    postApi(kit::format("bbs/post/%lld/comment", withTopicId), std::move(params), [withBlock](const ReplyResult& result) {
        if (ReplyReader::isSuccess(result))
            logEvent(LogAction::bbs_new_comment, "");
        commonReply(result, withBlock);
    });
}

void PostbbsModel::postUserName(const std::string& name, Block withBlock)
{
    postApi("user/name", {{"name", name}}, [name, withBlock](const ReplyResult& result) {
        if (ReplyReader::isSuccess(result))
            logEvent(LogAction::bbs_modify_name_succ, name);
        commonReply(result, withBlock);
    });
}

// Each way out of the first callback either calls withBlock or hands it to the second request,
// which keeps it to one call.
void PostbbsModel::postUserAvatar(const kit::ImagePtr& image, Block withBlock)
{
    postbbsImage(image, [withBlock](bool success, const ReplyResult& upload) {
        if (!success) {
            if (withBlock)
                withBlock(false, upload);
            return;
        }
        // With "file_path" missing the block gets false beside a reply whose "rt" is 1, so callers
        // must go by the flag.
        auto path = kit::jsonToText(kit::jsonValue(ReplyReader::replyOf(upload), "file_path"));
        if (!path || path->empty()) {
            // An upload that names no stored picture cannot become the avatar.
            if (withBlock)
                withBlock(false, upload);
            return;
        }
        logEvent(LogAction::bbs_modify_avatar_succ, *path);
        postApi("user/avatar", {{"avatar_url", *path}}, [withBlock](const ReplyResult& result) { commonReply(result, withBlock); });
    });
}

// The user's id goes out as text, 42 as "42", where the comment requests send their ids as
// numbers.
void PostbbsModel::postReportTopicId(std::int64_t topicId, std::int64_t withUserId, const std::string& withUserName, Block withBlock)
{
    Params params{{"exam_id", std::to_string(withUserId)}, {"exam_name", withUserName}};
    postApi("bbs/post/" + std::to_string(topicId) + "/inform", std::move(params), [withBlock](const ReplyResult& result) { commonReply(result, withBlock); });
}

void PostbbsModel::postScreenUserwithUserId(std::int64_t userId, Block withBlock)
{
    postApi("/user/block/user", {{"block_uid", std::to_string(userId)}}, [withBlock](const ReplyResult& result) { commonReply(result, withBlock); });
}

void PostbbsModel::postScreenEmojiwithEmojiUrl(const std::string& emojiUrl, Block withBlock)
{
    postApi("/user/block/emotion", {{"block_url", emojiUrl}}, [withBlock](const ReplyResult& result) { commonReply(result, withBlock); });
}

} // namespace mirel
