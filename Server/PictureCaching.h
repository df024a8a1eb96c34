#pragma once

#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace mirel::server {

// The cache headers a picture host sends with a picture. A path always serves the same bytes, so
// a client may keep a picture a long time (Cache-Control) and ask again cheaply (ETag, a digest of
// the bytes). Returns true when the request's If-None-Match already names these bytes: the reply
// has then been made a bodiless 304 and the caller sends nothing more.
bool answerWithPictureCacheHeaders(const httplib::Request& req, httplib::Response& res, const std::string& bytes);

} // namespace mirel::server
