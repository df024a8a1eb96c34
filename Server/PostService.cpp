#include "Server/PostService.h"

#include "Kit/Core/Text.h"
#include "Kit/Core/Uuid.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Server/Community.h"

#include <algorithm>
#include <charconv>

namespace mirel::server {

namespace {

// Splits a comma-joined picture list into stored paths; nullopt when one is not a picture the
// viewer may name (another user's upload is answered as a missing one is).
std::optional<std::vector<std::string>> pictureList(const CommunityData& data, std::int64_t viewer, const std::string& joined)
{
    std::vector<std::string> out;
    for (const std::string& part : kit::split(joined, ',')) {
        std::string item = kit::trimWhitespace(part);
        if (item.empty())
            continue;
        auto path = data.picturePath(item);
        if (!path || !data.mayNamePicture(*path, viewer))
            return std::nullopt;
        out.push_back(*path);
    }
    return out;
}

// Text a user wrote goes into every later reply that shows it: text that breaks the text rule is
// refused at once rather than stored.
bool allAcceptable(std::initializer_list<std::string_view> texts)
{
    return std::all_of(texts.begin(), texts.end(), isAcceptableText);
}

// A posted picture joins the newest-pictures feed and its theme's wall once: the same upload sent
// again (in another post, or twice in one) adds no second entry. Each new one counts among the
// theme's new pictures. The pictures are claimed already.
void addPictures(CommunityData& data, const std::vector<std::string>& pics, std::int64_t themeId)
{
    for (const std::string& url : pics) {
        if (!data.addToWall(themeId, url))
            continue;
        if (auto theme = data.themes.find(themeId); theme != data.themes.end())
            ++theme->second.newEmotionNum;
    }
}

// The last steps before a post or a reply is kept, once everything else about it is accepted, so
// that a refusal for another reason spends nothing: the ledger's room for it, the writer's and
// the address's pace, then its pictures claimed (checked again in the same step, so no wait ends
// between the check and the claim) and its cost charged, with the follow of its theme it makes when
// given. Nothing when it is to be kept.
std::optional<kit::Json> takeRoomToWrite(CommunityData& data, std::int64_t viewer, const std::string& address, std::size_t cost,
    const std::vector<std::string>& pics, std::optional<std::int64_t> follows = std::nullopt)
{
    const std::size_t followCost = follows ? CommunityData::kFollowCost : 0;
    if (auto refused = data.ledgerRefusal(viewer, address, cost + followCost, nullptr, CommunityData::kFull))
        return refused;
    switch (data.community().mayWrite(address, viewer)) {
    case Community::WritePace::UserTooFast:
        return refusal(PostService::kTooFast);
    case Community::WritePace::AddressTooFast:
        return refusal(CommunityData::kAddressTooFast);
    case Community::WritePace::Free:
        break;
    }
    if (!data.community().claimPicturesNamedBy(pics, viewer))
        return refusal("图片不存在，请重新上传");
    data.ledger().charge(viewer, address, cost);
    if (follows) {
        const Ledger::Item follow = Ledger::Item::follow(*follows);
        data.ledger().charge(viewer, address, followCost, &follow);
    }
    return std::nullopt;
}

// What an upload the store would not take is told: a full disk, or an address's share of it,
// is said as such (no retry soon mends either), and so is an address's share of the users that
// waiting uploads keep; the room for unclaimed uploads frees as posts claim them or their wait
// ends.
const char* storeRefusalText(Community::StoreRefusal why)
{
    switch (why) {
    case Community::StoreRefusal::DiskFull:
        return PostService::kDiskFull;
    case Community::StoreRefusal::AddressDiskFull:
        return PostService::kAddressDiskFull;
    case Community::StoreRefusal::AddressWaitingFull:
        return PostService::kAddressWaitingFull;
    case Community::StoreRefusal::SenderGone:
        return PostService::kSignedOut;
    case Community::StoreRefusal::NoRoom:
    case Community::StoreRefusal::WriteFailed:
        break;
    }
    return PostService::kBusy;
}

kit::Json silenced(std::int64_t leftMs)
{
    kit::Json reply = refusal("你已被禁言，暂时不能在这个主题发言");
    reply["left_time"] = leftMs;
    return reply;
}

// Whether the picture decodes whole within the limits. An animation is read a frame at a time
// on one canvas, as the app plays it, and no frame is kept: it holds one frame's memory,
// however many it has, and its frames are checked against the limits as each is read.
bool decodesWhole(const std::string& bytes, const kit::DecodeOptions& options)
{
    if (kit::ImageDecoder::formatOf(bytes) != kit::ImageFormat::Gif)
        return kit::ImageDecoder::decode(bytes, options).has_value();
    auto reader = kit::GifFrameReader::open(bytes, options.limits);
    if (!reader)
        return false;
    for (;;) {
        auto read = (*reader)->next();
        if (!read)
            return false;
        if (!*read)
            return (*reader)->framesRead() > 0;
    }
}

} // namespace

std::int64_t PostService::checkPixelsAllowed(std::size_t bytes)
{
    const std::int64_t perBytes = static_cast<std::int64_t>(std::min<std::size_t>(bytes, kMaxUploadBytes)) * kCheckPixelsPerByte;
    return std::min(kMaxCheckPixels, kCheckPixelsFloor + perBytes);
}

bool PostService::readsReduced(std::string_view bytes)
{
    // The check asks only that every byte decodes, which the decoder does at any size, row by
    // row: a sequential JPEG read at 1/8 holds an eighth of each side, whatever the whole is
    // (a progressive one keeps the whole picture's coefficients, so it stays within the frame).
    if (kit::ImageDecoder::formatOf(bytes) != kit::ImageFormat::Jpeg || !jpegReadsReduced(bytes))
        return false;
    auto size = kit::ImageDecoder::declaredPixelSize(bytes);
    return size && (size->width > kMaxSide || size->height > kMaxSide
        || static_cast<std::int64_t>(size->width) * static_cast<std::int64_t>(size->height) > kMaxFramePixels);
}

kit::DecodeLimits PostService::uploadLimits(std::string_view bytes)
{
    kit::DecodeLimits limits;
    limits.maxDimension = kMaxSide;
    limits.maxFramePixels = kMaxFramePixels;
    // Held to one canvas at a time by the check, the frames' total is not what bounds an
    // upload: checkPixelsAllowed does, from the headers, before the decode.
    limits.maxTotalPixels = kMaxFrames * kMaxFramePixels;
    limits.maxFrames = kMaxFrames;
    // The frame limit then weighs the reduced read (the decoder's own rule); a JPEG's sides are
    // 16-bit numbers.
    if (readsReduced(bytes))
        limits.maxDimension = 65535;
    return limits;
}

DecodeAllowance& PostService::decodeAllowance()
{
    static DecodeAllowance allowance;
    return allowance;
}

PostService::Declared PostService::declared(const std::string& bytes)
{
    const kit::DecodeLimits limits = uploadLimits(bytes);
    Declared out;
    auto size = kit::ImageDecoder::declaredPixelSize(bytes);
    if (!size)
        return out;
    const std::int64_t canvas = static_cast<std::int64_t>(size->width) * static_cast<std::int64_t>(size->height);
    if (readsReduced(bytes)) {
        // Its own pixels, read through at any reduced size, have the decoder's cap: a file past
        // it would be refused by the decode, and the sender told the picture is damaged.
        const auto [width, height] = jpegReducedSize(size->width, size->height, 1);
        out.overLimits = width * height > limits.maxFramePixels || canvas > limits.maxSequentialJpegPixels;
        return out;
    }
    if (size->width > limits.maxDimension || size->height > limits.maxDimension || canvas > limits.maxFramePixels) {
        out.overLimits = true;
        return out;
    }
    if (kit::ImageDecoder::formatOf(bytes) != kit::ImageFormat::Gif)
        return out;
    // The walk reads every frame's header and skips its data; it stops one frame past the
    // frame limit, so a file of a million tiny frames costs as much to refuse as one of a few
    // hundred.
    kit::DecodeLimits walk;
    walk.maxFrames = limits.maxFrames + 1;
    const auto layout = kit::GifFrameReader::layoutOf(bytes, walk);
    out.framesWalked = static_cast<int>(layout.frames.size());
    // The frames before any damage count; the damage itself is the decode's to report.
    out.overLimits = kit::GifFrameReader::exceedsLimits(layout, limits).has_value() || checkPixels(layout) > checkPixelsAllowed(bytes.size());
    return out;
}

std::int64_t PostService::checkPixels(const kit::GifFrameReader::Layout& layout)
{
    const std::int64_t canvas = static_cast<std::int64_t>(layout.width) * layout.height;
    std::int64_t pixels = canvas;
    for (const auto& frame : layout.frames)
        pixels += static_cast<std::int64_t>(frame.width) * frame.height + (frame.restoresPrevious() ? canvas : 0);
    return pixels;
}

std::optional<std::string> PostService::pictureKind(const std::string& bytes)
{
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return "png";
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8
        && static_cast<unsigned char>(bytes[2]) == 0xFF)
        return "jpg";
    if (bytes.size() >= 6 && (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0))
        return "gif";
    return std::nullopt;
}

kit::Json PostService::upload(CommunityData& data, std::int64_t viewer, const std::string& address, std::optional<std::string> bytes,
    const std::string& pictureBase)
{
    if (!bytes || bytes->empty())
        return refusal("没有收到图片");
    if (bytes->size() > kMaxUploadBytes)
        return refusal(kTooLarge);
    auto kind = pictureKind(*bytes);
    if (!kind)
        return refusal("只能上传PNG、JPEG或GIF图片");
    // A picture's first bytes say nothing of the rest: only a picture that decodes whole is kept
    // and served as one. Decodes share one allowance: many large uploads at once wait their
    // turn (or are told to come back) instead of each taking its full cost at the same time.
    // Decodes are shared by client address and user, so one address flooding with many users
    // waits its turn behind the others.
    // The check reads an animation a frame at a time, so its share is what one frame costs.
    kit::DecodeOptions options;
    options.limits = uploadLimits(*bytes);
    if (readsReduced(*bytes))
        options.maxPixelSize = 1; // the smallest read, 1/8 of each side
    if (declared(*bytes).overLimits)
        return refusal(kTooLarge);
    // An upload that will not fit in the room for unclaimed uploads, or in what the disk may
    // hold, is refused before its decode; the room is checked again, and taken, when it is stored.
    if (auto refused = data.community().uploadRefusal(address, viewer, bytes->size()))
        return refusal(storeRefusalText(*refused));
    {
        auto share = decodeAllowance().take(DecodeAllowance::worstCost(*bytes, options, true), {address, viewer});
        if (!share)
            return refusal(kBusy);
        if (!decodesWhole(*bytes, options))
            return refusal("图片已损坏，请换一张");
    }
    std::string path;
    {
        std::scoped_lock lock(data.mutex());
        // The random part makes the address unguessable (it is what lets a waiting upload be
        // read, so only its uploader, who is told it, can), and never the same twice, in this
        // run or in a later one on the same data folder and port.
        path = "up/" + std::to_string(data.nextId()) + "-" + kit::randomHex() + "." + *kind;
    }
    // Its file is written without the lock, which other requests need meanwhile; a refusal here
    // has stored nothing.
    Community::StoreRefusal why = Community::StoreRefusal::NoRoom;
    std::string contentType = *kind == "jpg" ? "image/jpeg" : "image/" + *kind;
    if (!data.community().storeUpload(path, StoredPicture{std::move(*bytes), std::move(contentType), address, viewer}, &why))
        return refusal(storeRefusalText(why));
    std::scoped_lock lock(data.mutex());
    data.ensureUser(viewer);
    kit::Json reply = okReply();
    reply["file_path"] = path;
    reply["full_url"] = pictureBase + path;
    return reply;
}

kit::Json PostService::addPost(CommunityData& data, std::int64_t viewer, const std::string& address, std::int64_t themeId,
    const std::string& title, const std::string& content, const std::string& pics, long kind)
{
    if (kind < 1 || kind > 3)
        return refusal("帖子类型不对");
    if (!allAcceptable({title, content}))
        return unacceptableText();
    if (kit::trimWhitespace(title).empty())
        return refusal("标题不能为空");
    if (kit::utf16Length(title) > 40)
        return refusal("标题最多40个字");
    if (kit::utf16Length(content) > 2000)
        return refusal("内容太长了");
    std::scoped_lock lock(data.mutex());
    if (!data.themes.contains(themeId))
        return refusal("主题不存在");
    auto list = pictureList(data, viewer, pics);
    if (!list)
        return refusal("图片不存在，请重新上传");
    if (list->size() > maxPictures(kind))
        return refusal("图片太多了");
    if (kind == 1 && list->empty())
        return refusal("斗图帖至少要有一张图");
    if (std::int64_t left = data.muteLeft(data.themes.at(themeId), viewer); left > 0)
        return silenced(left);
    // The post makes its writer follow its theme: that follow is kept like one asked for, so it is
    // charged with the post (an unfollow credits it later), and free in an official theme.
    const bool follows = !data.follows(viewer, themeId) && !data.themes.at(themeId).official;
    if (auto refused = takeRoomToWrite(data, viewer, address, CommunityData::writeCost({title, content}, *list), *list,
            follows ? std::optional(themeId) : std::nullopt))
        return *refused;
    UserRecord& user = data.ensureUser(viewer);
    data.community().noteWriter(viewer);
    PostRecord post;
    post.id = data.nextId();
    post.themeId = themeId;
    post.author = viewer;
    post.kind = static_cast<int>(kind);
    post.title = title;
    post.content = content;
    post.pics = *list;
    post.time = data.nowMs();
    data.posts[post.id] = post;
    addPictures(data, post.pics, themeId);
    user.followedThemes.insert(themeId);
    kit::Json reply = okReply();
    reply["id"] = post.id;
    reply["hint"] = "发帖成功";
    return reply;
}

kit::Json PostService::addComment(CommunityData& data, std::int64_t viewer, const std::string& address, std::int64_t topicId,
    std::optional<std::int64_t> themeId, std::int64_t responseId, const std::string& urls, const std::string& content)
{
    if (!isAcceptableText(content))
        return unacceptableText();
    if (kit::utf16Length(content) > 1000)
        return refusal("回复太长了");
    std::scoped_lock lock(data.mutex());
    auto post = data.posts.find(topicId);
    if (post == data.posts.end() || (themeId && *themeId != post->second.themeId))
        return refusal("帖子不存在或已被删除");
    if (themeId && !data.follows(viewer, post->second.themeId))
        return refusal("not_follow_this_theme");
    if (auto theme = data.themes.find(post->second.themeId); theme != data.themes.end()) {
        if (std::int64_t left = data.muteLeft(theme->second, viewer); left > 0)
            return silenced(left);
    }
    auto list = pictureList(data, viewer, urls);
    if (!list)
        return refusal("图片不存在，请重新上传");
    if (list->size() > 8)
        return refusal("最多只能回复8张图片");
    if (list->empty() && kit::trimWhitespace(content).empty())
        return refusal("回复不能为空");
    if (auto refused = takeRoomToWrite(data, viewer, address, CommunityData::writeCost({content}, *list), *list))
        return *refused;
    // Only now, so a refused reply changes nothing.
    data.ensureUser(viewer);
    data.community().noteWriter(viewer);
    CommentRecord comment;
    comment.id = data.nextId();
    comment.topicId = topicId;
    comment.author = viewer;
    comment.responseId = responseId;
    comment.content = content;
    comment.pics = *list;
    comment.time = data.nowMs();
    data.comments[comment.id] = comment;
    post->second.comments.push_back(comment.id);
    addPictures(data, comment.pics, post->second.themeId);
    kit::Json reply = okReply();
    reply["id"] = comment.id;
    return reply;
}

kit::Json PostService::setName(CommunityData& data, std::int64_t viewer, const std::string& address, const std::string& name)
{
    std::string trimmed = kit::trimWhitespace(name);
    if (!isAcceptableText(trimmed) || trimmed.find_first_of("\r\n\t") != std::string::npos)
        return unacceptableText();
    if (trimmed.empty())
        return refusal("昵称不能为空");
    if (kit::utf16Length(trimmed) > 16)
        return refusal("昵称最多16个字");
    std::scoped_lock lock(data.mutex());
    auto user = data.community().user(viewer);
    if (!user)
        return refusal("login first");
    if (data.community().isNameTaken(trimmed, viewer))
        return refusal("这个昵称已经有人用了");
    if (user->name != trimmed && !data.community().mayRename(address))
        return refusal("改昵称太频繁了，请稍后再试");
    user->name = trimmed;
    data.community().updateUser(*user);
    kit::Json reply = okReply();
    reply["name"] = trimmed;
    return reply;
}

kit::Json PostService::setAvatar(CommunityData& data, std::int64_t viewer, const std::string& avatarUrl)
{
    std::scoped_lock lock(data.mutex());
    auto path = data.picturePath(avatarUrl);
    if (!path || !data.mayNamePicture(*path, viewer))
        return refusal("头像图片不存在，请重新上传");
    auto user = data.community().user(viewer);
    if (!user)
        return refusal("login first");
    // The avatar keeps its picture for as long as it names it; the picture it replaces goes if
    // nothing else names it.
    user->avatar = *path;
    data.community().updateUser(*user);
    kit::Json reply = okReply();
    reply["avatar"] = *path;
    return reply;
}

kit::Json PostService::report(CommunityData& data, std::int64_t viewer, const std::string& address, std::int64_t topicId, const std::string& examId,
    const std::string& examName)
{
    if (!allAcceptable({examId, examName}))
        return unacceptableText();
    // The reported user's id and name: short texts, like a nickname.
    if (examId.size() > 32 || kit::utf16Length(examName) > 64)
        return refusal("举报内容不对");
    std::scoped_lock lock(data.mutex());
    if (!data.posts.contains(topicId))
        return refusal("帖子不存在或已被删除");
    // A user reporting a post again replaces the earlier report: reports grow with the users
    // and posts, not with how often one of them asks.
    auto reportCost = [](const ReportRecord& r) { return CommunityData::kReportCost + r.examId.size() + r.examName.size(); };
    ReportRecord record {examId, examName};
    const Ledger::Item item = Ledger::Item::report(topicId);
    if (auto refused = data.charge(viewer, address, reportCost(record), &item))
        return *refused;
    data.reports[{viewer, topicId}] = std::move(record);
    kit::Json reply = okReply();
    reply["message"] = "举报成功，我们会尽快处理";
    return reply;
}

kit::Json PostService::blockUser(CommunityData& data, std::int64_t viewer, const std::string& address, const std::string& blockUid)
{
    std::int64_t uid = 0;
    auto [end, ec] = std::from_chars(blockUid.data(), blockUid.data() + blockUid.size(), uid);
    if (ec != std::errc() || end != blockUid.data() + blockUid.size() || uid <= 0)
        return refusal("用户不存在");
    if (uid == viewer)
        return refusal("不能屏蔽自己");
    std::scoped_lock lock(data.mutex());
    if (!data.community().user(uid))
        return refusal("用户不存在");
    if (data.users.contains(viewer) && data.users.at(viewer).blockedUsers.contains(uid))
        return okReply();
    const Ledger::Item item = Ledger::Item::block(uid);
    if (auto refused = data.charge(viewer, address, CommunityData::kBlockCost, &item))
        return *refused;
    data.ensureUser(viewer).blockedUsers.insert(uid);
    return okReply();
}

kit::Json PostService::blockPicture(CommunityData& data, std::int64_t viewer, const std::string& address, const std::string& blockUrl)
{
    std::scoped_lock lock(data.mutex());
    auto path = data.picturePath(blockUrl);
    if (!path || !data.mayNamePicture(*path, viewer))
        return refusal("图片不存在");
    if (data.isPictureBlocked(viewer, *path))
        return okReply();
    const Ledger::Item item = Ledger::Item::block(*path);
    if (auto refused = data.charge(viewer, address, CommunityData::pictureBlockCost(*path), &item))
        return *refused;
    data.ensureUser(viewer).blockedPictures.insert(*path);
    return okReply();
}

} // namespace mirel::server
