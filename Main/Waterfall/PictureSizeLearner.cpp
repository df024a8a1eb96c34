/*
 * Runs the page's downloads as a small queue whose state sits in vectors indexed like the page.
 * start() fills them and calls startWaiting(), which gives free slots to measure(). A download's
 * answer or its timer, whichever comes first, leads to finish(), which writes the size into the
 * picture's model, frees the slot and calls startWaiting() again. Callbacks hold the learner
 * weakly, so the caller must keep the returned pointer until the page is done.
 */
#include "Main/Waterfall/PictureSizeLearner.h"

#include "Kit/Net/ImageDownloader.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Waterfall/NewPictureCollectionView.h"

namespace mirel {

std::shared_ptr<PictureSizeLearner> PictureSizeLearner::start(ModelList<NewPictureModel> page, std::function<void()> done,
    int maxParallel, double timeoutSeconds)
{
    // The constructor is private, so make_shared cannot reach it. The shared pointer must exist
    // before startWaiting(), because measure() takes weak_from_this().
    std::shared_ptr<PictureSizeLearner> learner(new PictureSizeLearner());
    learner->m_page = std::move(page);
    learner->m_done = std::move(done);
    // With a limit of zero or less no download would ever start and `done` would never run.
    learner->m_maxParallel = std::max(1, maxParallel);
    learner->m_timeout = timeoutSeconds;
    learner->m_finished.assign(learner->m_page.size(), false);
    learner->m_tokens.resize(learner->m_page.size());
    learner->m_timers.assign(learner->m_page.size(), 0);
    if (learner->m_page.empty()) {
        // Nothing to learn: done on the next turn, as it would be after downloads.
        std::weak_ptr<PictureSizeLearner> weak = learner;
        kit::dispatchMainAsync([weak] {
            auto self = weak.lock();
            if (self && !self->m_cancelled && self->m_done)
                std::exchange(self->m_done, {})();
        });
        return learner;
    }
    learner->startWaiting();
    return learner;
}

PictureSizeLearner::~PictureSizeLearner() { cancel(); }

void PictureSizeLearner::cancel()
{
    if (m_cancelled)
        return;
    // Set before the tokens are cancelled, so a completion arriving from that cancelling returns
    // early.
    m_cancelled = true;
    m_done = nullptr;
    for (auto timer : m_timers)
        if (timer)
            kit::RunLoop::main().cancelTimer(timer);
    for (auto& token : m_tokens)
        if (token && !token->isFinished())
            token->cancel();
}

void PictureSizeLearner::startWaiting()
{
    // With 6 pictures and a limit of 4, indexes 0 to 3 start at once; the first to finish brings
    // m_running down to 3 and index 4 starts.
    while (!m_cancelled && m_running < static_cast<std::size_t>(m_maxParallel) && m_next < m_page.size())
        measure(m_next++);
}

void PictureSizeLearner::measure(std::size_t index)
{
    ++m_running;
    std::weak_ptr<PictureSizeLearner> weak = weak_from_this();
    kit::ImageDownloadOptions options;
    options.measureOnly = true;
    m_tokens[index] = kit::ImageDownloader::shared().download(pictureAddress(m_page[index]->url, PictureHosts::PictureHostOnly),
        [weak, index](const kit::ImageDownloadResult& result) {
            auto self = weak.lock();
            if (!self || self->m_cancelled)
                return;
            self->finish(index, result.succeeded() ? result.measuredSize : std::nullopt);
        },
        {}, options);
    // A download that stalls counts as failed, so the page is never held for ever.
    m_timers[index] = kit::RunLoop::main().addTimer(m_timeout, 0, [weak, index] {
        auto self = weak.lock();
        if (!self || self->m_cancelled)
            return;
        self->m_timers[index] = 0;
        self->finish(index, std::nullopt);
    });
}

void PictureSizeLearner::finish(std::size_t index, std::optional<kit::Size> size)
{
    if (m_finished[index])
        return;
    // Marked before the token is cancelled below, so a second call for this index cannot count the
    // picture twice.
    m_finished[index] = true;
    if (m_timers[index]) {
        kit::RunLoop::main().cancelTimer(m_timers[index]);
        m_timers[index] = 0;
    }
    if (auto& token = m_tokens[index]; token && !token->isFinished())
        token->cancel(); // the late answer is not wanted; the completion ignores it
    m_page[index]->picSize = size.value_or(fallbackSize);
    --m_running;
    ++m_ended;
    if (m_ended == m_page.size()) {
        // Moved out before the call, so it cannot run again.
        if (auto done = std::exchange(m_done, {}))
            done();
        return;
    }
    startWaiting();
}

} // namespace mirel
