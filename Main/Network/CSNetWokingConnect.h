#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Core/Once.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace kit { class HttpTask; }

namespace mirel {

// Raw bytes among request parameters (a picture to upload). Its presence turns a POST into a
// multipart form. A camera photo is megabytes: move it in (BinaryData{std::move(bytes)}, the map
// built by emplace, not from a braced list, whose elements can only be copied out) and move the
// parameters on, so the bytes reach the request's part without a copy.
struct BinaryData {
    std::string bytes;
};

// A parameter value: text, number, flag or binary data. Written into query strings and
// URL-encoded bodies as its text (flags as 1 and 0).
using ParamValue = std::variant<std::string, std::int64_t, double, bool, BinaryData>;
using Params = std::map<std::string, ParamValue>;

// A transport or decoding failure: the numeric code, the text to show, and the URL of the
// response when there was one (empty otherwise). A reply with a status outside 200-299 is the
// server's refusal, not a lost network: its status, and the "message" of its body when the body
// is the server's envelope.
struct NetError {
    long code = 0;
    std::string localizedDescription;
    std::string responseUrl;
    int httpStatus = 0;
    std::string serverMessage;
};

// The decoded reply; nullopt for an empty body. A request runs exactly one of its two blocks, once.
using ReplyBlock = kit::OnceCallback<void(const std::optional<kit::Json>& reply)>;
using FailedBlock = kit::OnceCallback<void(const NetError& error)>;
// A started request, or an empty pointer when nothing was sent or the request starts later (a
// multipart form, built off the main thread). Callers may ignore it.
using RequestHandle = std::shared_ptr<kit::HttpTask>;

// The one place where the app talks HTTP to its own server. Class operations only; every
// completion runs on the main thread. See the .cpp for the encoding and usage-event rules.
// The parameters are taken whole: a temporary or a moved map costs no copy, and a form with a
// picture goes on to the worker pool that builds its body, its bytes moved all the way.
class CSNetWokingConnect {
public:
    // API host base + path, with the `ticket` (left out when empty or absent) and User-Agent headers.
    static RequestHandle requestWithURLForHeader(const std::string& path, Params params, const std::string& httpMethod,
        const std::optional<std::string>& ticket, ReplyBlock block, FailedBlock failedBlock);

    // Given base + path, same headers; "POST" and "PUT" only.
    static RequestHandle requestPostImageWithURLForHeaderBaseUrl(const std::string& baseUrl, const std::string& path, Params params,
        const std::string& httpMethod, const std::optional<std::string>& ticket, ReplyBlock block, FailedBlock failedBlock);

    // API host base + path, none of the layer's headers (the sign-in).
    static RequestHandle requestWithURL(const std::string& path, Params params, const std::string& httpMethod,
        ReplyBlock block, FailedBlock failedBlock);

    // The request by kind (0-6).
    static RequestHandle requestWithURL(int kind, const std::string& url, Params params, const std::string& httpMethod,
        ReplyBlock block, FailedBlock failedBlock);
};

} // namespace mirel
