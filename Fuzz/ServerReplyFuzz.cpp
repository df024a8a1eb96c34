// libFuzzer entry: whatever the server sends must be read as a reply or refused with an error,
// never crash; the fields the session reads from it must come out typed.
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/ServerReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kit::HttpResponse response;
    response.status = 200;
    // The first byte picks the content type, so both the accepted and the refused ones are seen.
    static const char* types[] = {"application/json", "text/html; charset=utf-8", "text/plain", "image/png", ""};
    if (size > 0) {
        response.contentType = types[data[0] % 5];
        --size;
        ++data;
    }
    response.body.assign(reinterpret_cast<const char*>(data), size);
    auto reply = mirel::decodeServerReply(response);
    if (reply && *reply) {
        const kit::Json& json = **reply;
        (void)mirel::replyRt(json);
        (void)mirel::replyMessage(json);
        auto user = mirel::UserInfoModel::fromDictionary(json);
        volatile std::size_t sink = user->name.size() + user->avatar.size();
        (void)sink;
    }
    return 0;
}
