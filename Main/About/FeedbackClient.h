#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Core/Once.h"
#include "Kit/Graphics/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// The feedback service as the about pages use it: the five operations of the conversation with
// the developers. Every completion runs once, on the main thread, after the call has returned;
// it gets an error text or nothing. The shared client talks to the kit's analytics feedback;
// tests put their own in its place.
class FeedbackClient {
public:
    using Completion = kit::OnceCallback<void(std::optional<std::string> error)>;

    virtual ~FeedbackClient() = default;

    static FeedbackClient& shared();
    // The same client, for work that may outlive a replacement (a worker's picture).
    static std::shared_ptr<FeedbackClient> sharedPointer();
    // Replaces the shared client; an empty pointer restores the analytics one.
    static void setShared(std::shared_ptr<FeedbackClient> client);

    // Fetches the conversation; after a completion without error, conversation() holds it.
    virtual void fetch(Completion done) = 0;
    // The records, oldest first (outside input: read them with type checks).
    virtual kit::Json conversation() = 0;
    // Posts {"content": text}.
    virtual void post(const kit::Json& message, Completion done) = 0;
    // The picture sent with a record, fitted within `maxPixelSize` pixels a side (decodePicture),
    // or null for an unknown id or a damaged picture. It reads and decodes a file: call it on a
    // worker; it may run on any thread, beside the other calls.
    virtual kit::ImagePtr picture(const std::string& picId, int maxPixelSize) = 0;
    // Keeps {"contact": {"email", "phone", "qq", "plain"}} for this user.
    virtual void updateUserInfo(const kit::Json& info, Completion done) = 0;

    // Picture bytes decoded and, when either side is over `maxPixelSize` (positive), scaled
    // down to fit within it, keeping their shape: a bubble shows a few hundred pixels, so a
    // camera photo is kept at that size, not its own. Null for bytes that are not a picture.
    static kit::ImagePtr decodePicture(std::string_view bytes, int maxPixelSize);
};

} // namespace mirel
