/*
 * Records a started exchange and signals its cancellation.
 */
#include "Kit/Net/HttpTask.h"

#include "Kit/Net/HttpClient.h"

namespace kit {

HttpTask::HttpTask(std::uint64_t identifier, HttpRequest request, double startTime)
    : m_identifier(identifier)
    , m_request(std::move(request))
    , m_startTime(startTime)
{
}

void HttpTask::cancel()
{
    // Only the first call sees false here, so repeats wake nothing.
    if (m_cancelled.exchange(true))
        return;
    HttpClient::shared().wakeUp();
}

} // namespace kit
