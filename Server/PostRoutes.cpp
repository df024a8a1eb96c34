/*
 * Binds the write requests of signed-in users to PostService. Each handler runs inside signedIn,
 * which hands it the user, turns path and form text into arguments, and returns the service's JSON
 * reply. The handlers change no data themselves: limits, permissions and locking of the shared
 * CommunityData are left to the service methods, so a missing text field is passed on as empty
 * text and judged there.
 */
#include "Server/PostRoutes.h"

#include "Server/Community.h"
#include "Server/CommunityData.h"
#include "Server/HttpFront.h"
#include "Server/PostService.h"
#include "Server/RouteSupport.h"

#include <httplib.h>

namespace mirel::server {

namespace {
// The front door takes the app's upload form for every picture within the cap, and holds the
// three an app user sends at once.
static_assert(FrontLimits {}.maxBodyBytes >= PostService::kMaxUploadFormBytes);
static_assert(FrontLimits {}.maxBufferedBytes >= 3 * PostService::kMaxUploadFormBytes);

// Worded as PostService words an unknown post, so an unusable id in the path and a post that does
// not exist get the same answer.
kit::Json noPost()
{
    return refusal("帖子不存在或已被删除");
}

// The picture of an upload: the "image" part that is a file, else the first "image" field. (The
// app sends both; the copy made here is the only one the upload keeps.)
std::optional<std::string> uploadedBytes(const httplib::Request& req)
{
    // Several parts may share the name; the multimap keeps them in arrival order, so the first one
    // with a filename wins.
    auto range = req.files.equal_range("image");
    for (auto it = range.first; it != range.second; ++it) {
        if (!it->second.filename.empty())
            return it->second.content;
    }
    // The limit is one byte over what upload accepts (10485761 against 10485760), so a field can
    // still be over the cap when upload checks its size.
    return formValue(req, "image", PostService::kMaxUploadBytes + 1);
}

} // namespace

// The handlers keep references to `community` and its board, so both must outlive `http`.
void registerPostRoutes(httplib::Server& http, Community& community)
{
    CommunityData& data = community.board();
    http.Post(storageRoute("mobile/image/upload/?"), signedIn(community, [&data, &community](const httplib::Request& req, const CommunityUser& user) {
        return PostService::upload(data, user.id, req.remote_addr, uploadedBytes(req), community.pictureBase());
    }));
    http.Post(apiRoute(R"(theme/(-?\d+)/topic/add/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        // The pattern admits a minus sign and any number of digits, so a matching path can still
        // give no usable id.
        auto themeId = pathId(req, 1);
        if (!themeId)
            return refusal("主题不存在");
        // Without bbs_type the post is of kind 1, which addPost refuses when it names no picture.
        return PostService::addPost(data, user.id, req.remote_addr, *themeId, formValue(req, "title").value_or(""),
            formValue(req, "content", kMaxMeasuredTextBytes).value_or(""), formValue(req, "pics").value_or(""), formNumber(req, "bbs_type", 1));
    }));
    http.Post(apiRoute(R"(theme/topic/(-?\d+)/comment/add/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        auto topicId = pathId(req, 1);
        if (!topicId)
            return noPost();
        // A theme id is given here, so addComment also requires that it is the post's own theme
        // and that the user follows it.
        return PostService::addComment(data, user.id, req.remote_addr, *topicId, formNumber(req, "theme_id"), formNumber(req, "response_id"),
            formValue(req, "urls").value_or(""), formValue(req, "content", kMaxMeasuredTextBytes).value_or(""));
    }));
    http.Post(apiRoute(R"(bbs/post/(-?\d+)/comment/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        auto topicId = pathId(req, 1);
        if (!topicId)
            return noPost();
        // nullopt skips both theme checks; a mute in the post's theme still applies.
        return PostService::addComment(data, user.id, req.remote_addr, *topicId, std::nullopt, formNumber(req, "response_id"),
            formValue(req, "urls").value_or(""), formValue(req, "content", kMaxMeasuredTextBytes).value_or(""));
    }));
    http.Post(apiRoute("user/name/?"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        return PostService::setName(data, user.id, req.remote_addr, formValue(req, "name").value_or(""));
    }));
    http.Post(apiRoute("user/avatar/?"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        return PostService::setAvatar(data, user.id, formValue(req, "avatar_url").value_or(""));
    }));
    http.Post(apiRoute(R"(bbs/post/(-?\d+)/inform/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        auto topicId = pathId(req, 1);
        if (!topicId)
            return noPost();
        return PostService::report(data, user.id, req.remote_addr, *topicId, formValue(req, "exam_id").value_or(""), formValue(req, "exam_name").value_or(""));
    }));
    http.Post(apiRoute("user/block/user/?"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        // Passed as text because blockUser parses it strictly: "12x", an empty value or 0 is
        // refused.
        return PostService::blockUser(data, user.id, req.remote_addr, formValue(req, "block_uid").value_or(""));
    }));
    http.Post(apiRoute("user/block/emotion/?"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        return PostService::blockPicture(data, user.id, req.remote_addr, formValue(req, "block_url").value_or(""));
    }));
}

} // namespace mirel::server
