#pragma once

#include "Kit/Core/RunLoop.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/NewPictureModel.h"

#include <functional>
#include <memory>
#include <vector>

namespace kit {
class ImageDownloadToken;
}

namespace mirel {

// Learns the sizes of one page of feed pictures before the page is shown: each picture is
// downloaded once through the kit's downloader in measuring mode (its size is read from the
// file's header, no pixel decoded; the bytes go to the image cache's disk store so the cells do
// not download it again). At most `maxParallel` measure at a time, the rest wait in order. A
// picture that fails, or that has not answered within `timeoutSeconds`, counts as 104 × 104.
// `done` runs once, on the main thread, when every picture of the page has ended; cancel() (or
// dropping the learner) stops it and `done` never runs.
class PictureSizeLearner : public std::enable_shared_from_this<PictureSizeLearner> {
public:
    static constexpr int defaultMaxParallel = 4;
    static constexpr double defaultTimeoutSeconds = 10;
    static constexpr kit::Size fallbackSize {104, 104};

    static std::shared_ptr<PictureSizeLearner> start(ModelList<NewPictureModel> page, std::function<void()> done,
        int maxParallel = defaultMaxParallel, double timeoutSeconds = defaultTimeoutSeconds);
    ~PictureSizeLearner();

    void cancel();
    std::size_t ended() const { return m_ended; }
    std::size_t measuring() const { return m_running; }

private:
    PictureSizeLearner() = default;
    void startWaiting();
    void measure(std::size_t index);
    void finish(std::size_t index, std::optional<kit::Size> size);

    ModelList<NewPictureModel> m_page;
    std::function<void()> m_done;
    int m_maxParallel = defaultMaxParallel;
    double m_timeout = defaultTimeoutSeconds;
    std::size_t m_next = 0;
    std::size_t m_running = 0;
    std::size_t m_ended = 0;
    std::vector<bool> m_finished;
    std::vector<std::shared_ptr<kit::ImageDownloadToken>> m_tokens;
    std::vector<kit::TimerId> m_timers;
    bool m_cancelled = false;
};

} // namespace mirel
