#include "Main/About/FeedbackClient.h"

#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Services/AnalyticsFeedback.h"

namespace mirel {

namespace {

class AnalyticsFeedbackClient : public FeedbackClient {
public:
    void fetch(Completion done) override { kit::AnalyticsFeedback::shared().fetch(std::move(done)); }
    kit::Json conversation() override { return kit::AnalyticsFeedback::shared().conversation(); }
    void post(const kit::Json& message, Completion done) override { kit::AnalyticsFeedback::shared().post(message, std::move(done)); }
    kit::ImagePtr picture(const std::string& picId) override
    {
        auto bytes = kit::AnalyticsFeedback::shared().pictureById(picId);
        if (!bytes)
            return nullptr;
        auto image = kit::ImageDecoder::decode(*bytes);
        return image ? *image : nullptr; // a damaged picture shows nothing
    }
    void updateUserInfo(const kit::Json& info, Completion done) override
    {
        kit::AnalyticsFeedback::shared().updateUserInfo(info, std::move(done));
    }
};

std::shared_ptr<FeedbackClient>& feedbackClientSlot()
{
    static std::shared_ptr<FeedbackClient> client = std::make_shared<AnalyticsFeedbackClient>();
    return client;
}

} // namespace

FeedbackClient& FeedbackClient::shared()
{
    return *feedbackClientSlot();
}

void FeedbackClient::setShared(std::shared_ptr<FeedbackClient> client)
{
    feedbackClientSlot() = client ? std::move(client) : std::make_shared<AnalyticsFeedbackClient>();
}

} // namespace mirel
