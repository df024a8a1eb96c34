/*
 * Connects the feedback pages to the kit's analytics feedback through one replaceable client.
 * Callers reach it by shared() or sharedPointer(), both reading the same slot, which setShared()
 * overwrites. Picture bytes pass through decodePicture(), which bounds their size before they are
 * shown.
 */
#include "Main/About/FeedbackClient.h"

#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/ImageScaling.h"
#include "Kit/Services/AnalyticsFeedback.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace mirel {

namespace {

class AnalyticsFeedbackClient : public FeedbackClient {
public:
    void fetch(Completion done) override { kit::AnalyticsFeedback::shared().fetch(std::move(done)); }
    kit::Json conversation() override { return kit::AnalyticsFeedback::shared().conversation(); }
    void post(const kit::Json& message, Completion done) override { kit::AnalyticsFeedback::shared().post(message, std::move(done)); }
    kit::ImagePtr picture(const std::string& picId, int maxPixelSize) override
    {
        // An id without bytes gives null, the same answer as bytes that fail to decode.
        auto bytes = kit::AnalyticsFeedback::shared().pictureById(picId);
        return bytes ? decodePicture(*bytes, maxPixelSize) : nullptr;
    }
    void updateUserInfo(const kit::Json& info, Completion done) override
    {
        kit::AnalyticsFeedback::shared().updateUserInfo(info, std::move(done));
    }
};

// Created on first use and returned by reference, so that setShared() can assign to it.
std::shared_ptr<FeedbackClient>& feedbackClientSlot()
{
    static std::shared_ptr<FeedbackClient> client = std::make_shared<AnalyticsFeedbackClient>();
    return client;
}

} // namespace

FeedbackClient& FeedbackClient::shared()
{
    // The reference lasts only as long as the slot holds this client; work that may span a
    // setShared() call should keep sharedPointer() instead.
    return *feedbackClientSlot();
}

std::shared_ptr<FeedbackClient> FeedbackClient::sharedPointer()
{
    return feedbackClientSlot();
}

kit::ImagePtr FeedbackClient::decodePicture(std::string_view bytes, int maxPixelSize)
{
    kit::DecodeOptions options;
    options.maxPixelSize = std::max(0, maxPixelSize); // a JPEG decodes nearer the size at once
    auto decoded = kit::ImageDecoder::decode(bytes, options);
    if (!decoded || !*decoded)
        return nullptr; // a damaged picture shows nothing
    kit::ImagePtr image = *decoded;
    const int w = image->bitmap().width, h = image->bitmap().height;
    // The decoder may return more than the requested size, so the result is measured again. A
    // limit of zero or less means no limit.
    if (maxPixelSize <= 0 || std::max(w, h) <= maxPixelSize)
        return image;
    const double factor = static_cast<double>(maxPixelSize) / std::max(w, h);
    // With a limit of 300, 4000 by 3000 becomes 300 by 225. A 5000 by 5 strip would round to a
    // height of 0, so each side is kept at 1 or more.
    const int fw = std::max(1, static_cast<int>(std::lround(w * factor))), fh = std::max(1, static_cast<int>(std::lround(h * factor)));
    std::vector<kit::Bitmap> frames;
    frames.reserve(image->frames().size());
    for (const kit::Bitmap& frame : image->frames())
        frames.push_back(kit::scaleBitmap(frame, fw, fh));
    if (frames.size() == 1)
        return kit::Image::make(std::move(frames.front()), image->scale());
    // Each source frame gave one scaled frame, so the original delays still line up.
    return kit::Image::makeAnimated(std::move(frames), image->delays(), image->scale(), image->loopCount());
}

void FeedbackClient::setShared(std::shared_ptr<FeedbackClient> client)
{
    feedbackClientSlot() = client ? std::move(client) : std::make_shared<AnalyticsFeedbackClient>();
}

} // namespace mirel
