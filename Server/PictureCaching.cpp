/*
 * Tags a picture with the quoted MD5 of its bytes, lets clients keep it for a day, and compares
 * the tag with those the client already holds, so that a match costs a 304 and no body.
 */
#include "Server/PictureCaching.h"

#include "Kit/Core/Digest.h"

#include <httplib.h>

#include <sstream>

namespace mirel::server {

namespace {

// Whether an If-None-Match value ("*", or a comma-separated list of tags, weak or strong) names
// the tag.
bool matchesTag(const std::string& header, const std::string& tag)
{
    std::stringstream list(header);
    std::string item;
    while (std::getline(list, item, ',')) {
        auto begin = item.find_first_not_of(" \t");
        auto end = item.find_last_not_of(" \t");
        if (begin == std::string::npos)
            continue;
        // For the list W/"ab", "cd" the second item arrives with a leading space; begin is 1 and
        // end is 4, so four characters remain.
        item = item.substr(begin, end - begin + 1);
        if (item.starts_with("W/"))
            item = item.substr(2);
        if (item == "*" || item == tag)
            return true;
    }
    return false;
}

} // namespace

bool answerWithPictureCacheHeaders(const httplib::Request& req, httplib::Response& res, const std::string& bytes)
{
    std::string tag = "\"" + kit::md5Hex(bytes, false) + "\"";
    // Set before the comparison, so a 304 carries both headers too.
    res.set_header("ETag", tag);
    res.set_header("Cache-Control", "public, max-age=86400");
    if (req.has_header("If-None-Match") && matchesTag(req.get_header_value("If-None-Match"), tag)) {
        res.status = 304;
        return true;
    }
    return false;
}

} // namespace mirel::server
