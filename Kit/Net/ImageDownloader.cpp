#include "Kit/Net/ImageDownloader.h"

#include "Kit/Core/Text.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageCatalog.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/Net/ImageCache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <expected>
#include <mutex>
#include <optional>

namespace kit {

namespace {

ImageDownloadResult failure(const std::string& url, std::string error)
{
    ImageDownloadResult result;
    result.url = url;
    result.error = std::move(error);
    return result;
}

// A measuring caller's answer from the bytes that arrived: the size the header declares, upright
// as a decode shows it (a turned photo's sides swapped), in points at the address's scale, with
// the bytes; an error (the bytes kept) when it cannot be read.
ImageDownloadResult measuredFrom(const std::string& url, double scale, const SharedBytes& bytes)
{
    auto pixels = ImageDecoder::uprightPixelSize(bytesView(bytes));
    ImageDownloadResult result = pixels ? ImageDownloadResult {} : failure(url, "the picture's size could not be read");
    result.url = url;
    result.bytes = bytes;
    if (pixels)
        result.measuredSize = Size {pixels->width / scale, pixels->height / scale};
    return result;
}

std::string_view asText(const std::vector<std::uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string secondsText(double seconds)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", seconds);
    return buffer;
}

std::atomic<long> g_decodesStarted {0};

// Decodes waiting for a worker, the newest last.
struct NewestFirst {
    std::mutex mutex;
    std::vector<Task> waiting;
};

NewestFirst& decodeQueue()
{
    // Leaked on purpose, like the worker pool that serves it.
    static auto* queue = new NewestFirst();
    return *queue;
}

} // namespace

void ImageDownloader::dispatchDecode(Task task)
{
    auto& queue = decodeQueue();
    {
        std::lock_guard lock(queue.mutex);
        queue.waiting.push_back(std::move(task));
    }
    // One pool job per decode, each taking whichever decode was asked for last when it runs.
    dispatchGlobalAsync(QueuePriority::High, [] {
        auto& queue = decodeQueue();
        Task next;
        {
            std::lock_guard lock(queue.mutex);
            next = std::move(queue.waiting.back());
            queue.waiting.pop_back();
        }
        next();
    });
}

long ImageDownloader::decodesStartedCount() { return g_decodesStarted.load(); }

void ImageDownloadToken::cancel()
{
    if (m_finished || m_cancelled)
        return;
    m_cancelled = true;
    if (m_owner)
        m_owner->cancelCaller(m_id, m_url);
}

ImageDownloader& ImageDownloader::shared()
{
    static ImageDownloader* downloader = new ImageDownloader();
    return *downloader;
}

bool ImageDownloader::isDownloadableUrl(std::string_view url)
{
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return false;
    std::string_view scheme = url.substr(0, schemeEnd);
    if (!equalsIgnoringAsciiCase(scheme, "http") && !equalsIgnoringAsciiCase(scheme, "https"))
        return false;
    std::string_view rest = url.substr(schemeEnd + 3);
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
        return false;
    // Blanks and control characters have no place in an address; they could split a request line.
    return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

DecodeOptions ImageDownloader::decodeOptions(std::string_view url, const std::optional<Size>& viewPixels) const
{
    DecodeOptions options;
    options.scale = scaleForUrl(url);
    options.limits = m_limits;
    if (viewPixels) {
        options.limits = limitsForView(m_limits, viewPixels->width, viewPixels->height);
        options.maxPixelSize = static_cast<int>(std::ceil(std::max({viewPixels->width, viewPixels->height, 1.0})));
        const Size box = ImageCache::readBoxForView(*viewPixels);
        options.coverWidth = static_cast<int>(box.width);
        options.coverHeight = static_cast<int>(box.height);
    }
    return options;
}

std::expected<ImageDownloader::Decoded, std::string> ImageDownloader::decodePicture(std::string_view bytes, const DecodeOptions& options, const DecodeLimits& full)
{
    const bool forView = options.maxPixelSize > 0;
    auto abandoned = [&] { return options.abandoned && options.abandoned(); };
    if (abandoned())
        return std::unexpected(std::string(abandonedDecodeError));
    ++g_decodesStarted;
    const bool isGif = ImageDecoder::formatOf(bytes) == ImageFormat::Gif;
    auto oneFrame = [&]() -> std::expected<Decoded, std::string> {
        // The picture's one frame fitted to the view, measured before anything is made, so a
        // header that lies costs nothing here either.
        auto still = ImageDecoder::decodeForView(bytes, options.scale, options.maxPixelSize, ImageDecoder::Fit::Fill, full);
        if (!still)
            return std::unexpected(still.error());
        // The longer sides compared, which a turned JPEG swaps.
        const auto declared = ImageDecoder::declaredPixelSize(bytes);
        const bool fewer = declared && std::max((*still)->pixelWidth(), (*still)->pixelHeight()) < std::max(declared->width, declared->height);
        ImagePtr shown = std::move(*still);
        if (fewer && !isGif)
            shown = ImageDecoder::coverPixels(shown, options.coverWidth, options.coverHeight);
        return Decoded {std::move(shown), fewer};
    };
    if (forView && isGif) {
        // A view never holds a GIF's frames whole: it shows the first and plays the file at its
        // own size (AnimationPlayback). A file of one frame is a still, decoded once.
        auto first = oneFrame();
        if (first && !first->reduced) {
            const auto layout = GifFrameReader::layoutOf(bytes, limitsFrameByFrame(full));
            first->reduced = layout.frames.size() > 1;
        }
        return first;
    }
    auto decoded = ImageDecoder::decode(bytes, options);
    if (!decoded && abandoned())
        return std::unexpected(std::string(abandonedDecodeError));
    if (!decoded && forView) {
        // Over the view's limits for a whole decode: its one frame still shows what it is.
        return oneFrame();
    }
    if (!decoded)
        return std::unexpected(decoded.error());
    if (!*decoded)
        return std::unexpected("no picture");
    Decoded result {std::move(*decoded)};
    auto declared = ImageDecoder::declaredPixelSize(bytes);
    // The longer sides compared: a turned JPEG swaps its sides, and a side of a pixel or two
    // stays so at any reduced size.
    result.reduced = declared && std::max(result.image->pixelWidth(), result.image->pixelHeight()) < std::max(declared->width, declared->height);
    if (result.reduced && !result.image->isAnimated()) {
        // Read at a reduced size (a JPEG, a PNG), its pixels stand for the file's points: a
        // layout made for the file's size stays true (the longer sides compared, which a turned
        // JPEG swaps).
        const double own = std::max(declared->width, declared->height);
        const double got = std::max(result.image->pixelWidth(), result.image->pixelHeight());
        result.image = Image::make(Bitmap(result.image->bitmap()), options.scale * got / own);
        // The reduced read stops at its 1/N step; what the view is shown and memory keeps is
        // only what covers the view (the step's copy goes with this decode).
        result.image = ImageDecoder::coverPixels(result.image, options.coverWidth, options.coverHeight);
    }
    return result;
}

double ImageDownloader::scaleForUrl(std::string_view url)
{
    if (url.find("@2x.") != std::string_view::npos)
        return 2;
    if (url.find("@3x.") != std::string_view::npos)
        return 3;
    // The screen profile hands its scale to the picture catalogue, which this layer may read.
    return ImageCatalog::shared().defaultScale();
}

void ImageDownloader::setMaxConcurrentDownloads(int count)
{
    m_maxConcurrent = std::max(1, count);
    startWaitingJobs();
}

void ImageDownloader::setConnectTimeoutSeconds(double seconds)
{
    m_connectTimeout = seconds > 0 ? seconds : defaultConnectTimeoutSeconds;
}

void ImageDownloader::setIdleTimeoutSeconds(double seconds)
{
    m_idleTimeout = seconds > 0 ? seconds : defaultIdleTimeoutSeconds;
}

void ImageDownloader::setMaxBytes(std::size_t bytes)
{
    m_maxBytes = bytes > 0 ? bytes : defaultMaxBytes;
}

void ImageDownloader::setDecodeLimits(const DecodeLimits& limits)
{
    m_limits = limits;
}

std::size_t ImageDownloader::activeCount() const
{
    return m_running;
}

std::size_t ImageDownloader::queuedCount() const
{
    return m_waiting.size();
}

void ImageDownloader::deliverLater(Caller caller, ImageDownloadResult result)
{
    dispatchMainAsync([caller = std::move(caller), result = std::move(result)]() mutable {
        auto& token = caller.token;
        if (token->m_finished)
            return;
        token->m_finished = true;
        if (token->m_cancelled && !result.cancelled) {
            // Cancelled after the answer was queued: the caller asked to be told so.
            result = failure(result.url, "cancelled");
            result.cancelled = true;
        }
        if (caller.completion)
            caller.completion(result);
    });
}

std::shared_ptr<ImageDownloadToken> ImageDownloader::download(const std::string& url, ImageDownloadCompletion completion,
    ImageDownloadProgress progress, ImageDownloadOptions options)
{
    auto token = std::make_shared<ImageDownloadToken>();
    token->m_owner = this;
    token->m_url = url;
    token->m_id = m_nextId++;
    Caller caller {token, std::move(completion), std::move(progress)};

    if (!isDownloadableUrl(url)) {
        deliverLater(std::move(caller), failure(url, url.empty() ? "no address" : "not an http or https address"));
        return token;
    }

    if (options.useCache) {
        auto& cache = ImageCache::shared();
        std::string key = ImageCache::keyForUrl(url);
        // A measuring caller is told the whole picture's size: it never takes a reduced one.
        if (auto [image, reduced] = cache.pictureFromMemory(key, options.measureOnly ? std::nullopt : options.viewPixels); image) {
            // The picture is at hand; its bytes are read from disk on the worker pool, never here.
            ImageDownloadResult result;
            result.measuredSize = image->size();
            result.reduced = reduced;
            result.image = std::move(image);
            result.url = url;
            result.fromCache = true;
            std::uint64_t generation = m_generation;
            cache.bytesFromDiskAsync(key, [this, generation, caller = std::move(caller), result = std::move(result)](
                                              std::optional<std::vector<std::uint8_t>> bytes) mutable {
                if (generation != m_generation)
                    return;
                if (bytes)
                    result.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
                deliverLater(std::move(caller), std::move(result));
            });
            return token;
        }
        if (options.measureOnly && cache.diskHasKey(key)) {
            // The header of the kept bytes is enough; no pixel is decoded. The file is read on the
            // worker pool; a file that turns out unreadable goes to the network.
            std::uint64_t generation = m_generation;
            cache.bytesFromDiskAsync(key, [this, generation, caller = std::move(caller), options](
                                              std::optional<std::vector<std::uint8_t>> bytes) mutable {
                if (generation != m_generation)
                    return;
                if (bytes) {
                    const std::string& url = caller.token->m_url;
                    auto kept = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
                    ImageDownloadResult result = measuredFrom(url, scaleForUrl(url), kept);
                    if (result.measuredSize) {
                        result.fromCache = true;
                        deliverLater(std::move(caller), std::move(result));
                        return;
                    }
                }
                if (caller.token->m_cancelled) {
                    auto result = failure(caller.token->m_url, "cancelled");
                    result.cancelled = true;
                    deliverLater(std::move(caller), std::move(result));
                    return;
                }
                enqueue(std::move(caller), options);
            });
            return token;
        }
        if (cache.diskHasKey(key)) {
            // Decoded on the worker pool. A file that cannot be decoded is answered with why it
            // does not show: fetching it again would bring the same bytes. Only a file that turns
            // out unreadable goes to the network.
            std::uint64_t generation = m_generation;
            auto gone = std::make_shared<std::atomic<bool>>(false);
            m_diskReads[token->m_id] = gone;
            cache.imageFromDiskAsync(key, [this, generation, caller = std::move(caller), options](ImageCache::DiskPicture read) mutable {
                if (generation != m_generation)
                    return;
                m_diskReads.erase(caller.token->m_id);
                if (read.bytes || read.abandoned || caller.token->m_cancelled) {
                    ImageDownloadResult result = read.image ? ImageDownloadResult {} : failure(caller.token->m_url, std::move(read.error));
                    result.url = caller.token->m_url;
                    result.fromCache = true;
                    if (read.image) {
                        result.image = std::move(read.image);
                        result.reduced = read.reduced;
                        result.bytes = std::move(read.bytes);
                    }
                    deliverLater(std::move(caller), std::move(result));
                    return;
                }
                enqueue(std::move(caller), options);
            }, options.viewPixels, [gone] { return gone->load(); });
            return token;
        }
    }

    enqueue(std::move(caller), options);
    return token;
}

std::shared_ptr<ImageDownloadToken> ImageDownloader::fetchFile(const std::string& address, PictureFileCompletion completion)
{
    auto answer = [address, completion = std::move(completion)](SharedBytes bytes, const std::string& error) {
        if (!completion)
            return;
        if (bytes && !bytes->empty() && ImageDecoder::formatOf(bytesView(bytes)) != ImageFormat::Unknown)
            completion(PictureFile {std::move(bytes), address});
        else
            completion(std::unexpected(!error.empty() ? error : bytes ? "not a picture the app reads" : "the picture's file is not at hand"));
    };
    auto& cache = ImageCache::shared();
    const std::string key = ImageCache::keyForUrl(address);
    if (!address.empty() && cache.diskHasKey(key)) {
        // Kept on disk: read on the worker pool. Such a token has no transfer to stop; a cancel
        // only turns the answer into "cancelled". A file that turns out unreadable is fetched
        // again when there is an address to fetch.
        auto token = std::make_shared<ImageDownloadToken>();
        token->m_url = address;
        std::uint64_t generation = m_generation;
        cache.bytesFromDiskAsync(key, [this, generation, token, address, answer](std::optional<std::vector<std::uint8_t>> bytes) mutable {
            if (generation != m_generation || token->m_finished)
                return;
            if (token->m_cancelled) {
                token->m_finished = true;
                answer(nullptr, "cancelled");
                return;
            }
            if ((!bytes || bytes->empty()) && isDownloadableUrl(address)) {
                ImageDownloadOptions options;
                options.useCache = false;
                options.measureOnly = true;
                // The caller's token now stands for this transfer.
                auto transfer = download(address, [token, answer](const ImageDownloadResult& result) {
                    token->m_finished = true;
                    if (token->m_cancelled)
                        answer(nullptr, "cancelled");
                    else
                        answer(result.bytes, result.error);
                }, {}, options);
                token->m_owner = this;
                token->m_id = transfer->m_id;
                return;
            }
            token->m_finished = true;
            answer(bytes ? std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)) : nullptr, bytes ? "" : "not in the image cache");
        });
        return token;
    }
    ImageDownloadOptions options;
    options.useCache = false;
    options.measureOnly = true;
    return download(address, [answer](const ImageDownloadResult& result) { answer(result.bytes, result.error); }, {}, options);
}

void ImageDownloader::join(Job& job, const Caller& caller, const ImageDownloadOptions& options)
{
    job.store = job.store || options.storeInCache;
    if (caller.want == Want::Full) {
        job.full = true;
    } else if (caller.want == Want::Fitted) {
        // The tightest budget holds for every view: a larger cell joining a small one's download
        // never lifts what the small one may cost.
        const Size& view = *options.viewPixels;
        if (!job.fit || view.width * view.height < job.fit->width * job.fit->height)
            job.fit = view;
        job.longestSide = std::max({job.longestSide, view.width, view.height});
        const Size box = ImageCache::readBoxForView(view);
        job.cover = Size {std::max(job.cover.width, box.width), std::max(job.cover.height, box.height)};
        if (std::find(job.boxes.begin(), job.boxes.end(), box) == job.boxes.end())
            job.boxes.push_back(box);
    }
}

void ImageDownloader::enqueue(Caller caller, const ImageDownloadOptions& options)
{
    caller.want = options.measureOnly ? Want::Measure : options.viewPixels ? Want::Fitted : Want::Full;
    const std::string& url = caller.token->m_url;
    // A download whose decode is already under way gives what it decodes: a caller of the whole
    // picture never joins one decoding only for views (it would be handed a reduced picture), nor
    // a view one decoding a picture that covers smaller views only (it would be shown it blurred).
    auto joins = [&](const Job& job) {
        if (!job.finishing)
            return true;
        if (caller.want == Want::Full)
            return job.full;
        if (caller.want == Want::Fitted && job.fit) {
            const Size box = ImageCache::readBoxForView(*options.viewPixels);
            return box.width <= job.cover.width && box.height <= job.cover.height;
        }
        return true;
    };
    if (auto it = m_jobs.find(url); it != m_jobs.end() && joins(*it->second)) {
        join(*it->second, caller, options);
        it->second->callers.push_back(std::move(caller));
        return;
    }

    auto job = std::make_shared<Job>();
    job->id = caller.token->m_id;
    job->url = url;
    job->scale = scaleForUrl(url);
    job->store = options.storeInCache;
    join(*job, caller, options);
    job->callers.push_back(std::move(caller));
    m_jobs[url] = job;
    m_waiting.push_back(job);
    startWaitingJobs();
}

void ImageDownloader::startWaitingJobs()
{
    while (m_running < static_cast<std::size_t>(m_maxConcurrent) && !m_waiting.empty()) {
        auto job = m_waiting.front();
        m_waiting.pop_front();
        startJob(job);
    }
}

void ImageDownloader::startJob(const std::shared_ptr<Job>& job)
{
    job->started = true;
    ++m_running;

    HttpRequest request;
    request.url = job->url;
    request.headers = {{"Accept", "image/png,image/jpeg,image/gif,image/*;q=0.8"}};
    request.connectTimeoutSeconds = m_connectTimeout;
    // The idle watch below is what cuts a stalled transfer off; the overall limit only stops a
    // transfer that trickles for ever. curl's own low-speed guard counts whole seconds.
    request.timeoutSeconds = 600;
    request.lowSpeedBytesPerSecond = 1;
    request.lowSpeedSeconds = std::max(1L, static_cast<long>(std::ceil(m_idleTimeout)));
    request.maxReplyBytes = m_maxBytes;

    std::weak_ptr<Job> weak = job;
    std::uint64_t generation = m_generation;
    job->task = HttpClient::shared().start(
        std::move(request),
        [this, weak, generation](const HttpResponse& response) {
            auto job = weak.lock();
            if (!job || generation != m_generation || job->finishing)
                return;
            onResponse(job, response);
        },
        [this, weak, generation](std::int64_t received, std::int64_t expected) {
            auto job = weak.lock();
            if (!job || generation != m_generation || job->finishing)
                return;
            onProgress(job, received, expected);
        });
    armIdleTimer(job);
}

void ImageDownloader::armIdleTimer(const std::shared_ptr<Job>& job)
{
    auto& loop = RunLoop::main();
    if (job->idleTimer)
        loop.cancelTimer(job->idleTimer);
    std::weak_ptr<Job> weak = job;
    std::uint64_t generation = m_generation;
    job->idleTimer = loop.addTimer(m_idleTimeout, 0, [this, weak, generation] {
        auto job = weak.lock();
        if (!job || generation != m_generation || job->finishing)
            return;
        job->idleTimer = 0;
        job->timedOut = true;
        if (job->task)
            job->task->cancel();
        auto result = failure(job->url, "timed out: nothing arrived for " + secondsText(m_idleTimeout) + " s");
        result.timedOut = true;
        endTransfer(job);
        finishJob(job, std::move(result));
    });
}

void ImageDownloader::onProgress(const std::shared_ptr<Job>& job, std::int64_t received, std::int64_t expected)
{
    armIdleTimer(job);
    // Copied: a progress callback may cancel its own or another download.
    auto callers = job->callers;
    for (auto& caller : callers) {
        if (caller.progress && !caller.token->m_finished && !caller.token->m_cancelled)
            caller.progress(received, expected);
    }
}

void ImageDownloader::endTransfer(const std::shared_ptr<Job>& job)
{
    if (job->idleTimer) {
        RunLoop::main().cancelTimer(job->idleTimer);
        job->idleTimer = 0;
    }
    if (job->started && !job->finishing) {
        job->finishing = true;
        --m_running;
    }
    job->finishing = true;
}

void ImageDownloader::onResponse(const std::shared_ptr<Job>& job, const HttpResponse& response)
{
    endTransfer(job);
    startWaitingJobs();

    if (!response.succeeded()) {
        auto result = failure(job->url, response.errorText.empty() ? "the transfer failed" : response.errorText);
        result.timedOut = response.errorCode == HttpErrorCode::TimedOut;
        finishJob(job, std::move(result));
        return;
    }
    if (response.status < 200 || response.status > 299) {
        finishJob(job, failure(job->url, "the server answered " + std::to_string(response.status)));
        return;
    }
    if (response.body.empty()) {
        finishJob(job, failure(job->url, "the server sent no picture"));
        return;
    }
    if (ImageDecoder::formatOf(response.body) == ImageFormat::Unknown) {
        std::string type = response.mimeType();
        finishJob(job, failure(job->url, "not a picture" + (type.empty() ? std::string() : " (" + type + ")")));
        return;
    }

    if (!job->full && !job->fit) {
        // Only the size was asked for: the header tells it; the bytes go to disk for later.
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(response.body.begin(), response.body.end());
        if (job->store)
            ImageCache::shared().storeSharedBytes(nullptr, bytes, ImageCache::keyForUrl(job->url));
        finishJob(job, measuredFrom(job->url, job->scale, bytes));
        return;
    }

    // Decoding a large picture takes longer than a frame: it runs on the worker pool. Views get
    // the picture within the tightest of their budgets, full-size callers the whole picture; a
    // download that has both decodes once for each.
    // Made once: the decoders, every caller's result and the disk store share these bytes.
    SharedBytes bytes = std::make_shared<const std::vector<std::uint8_t>>(response.body.begin(), response.body.end());
    std::optional<DecodeOptions> wholeOptions, fittedOptions;
    if (job->full)
        wholeOptions = decodeOptions(job->url, std::nullopt);
    if (job->fit) {
        fittedOptions = decodeOptions(job->url, job->fit);
        fittedOptions->maxPixelSize = static_cast<int>(std::ceil(std::max(job->longestSide, 1.0)));
        // One picture for every view that asked: it covers the largest of each side.
        fittedOptions->coverWidth = static_cast<int>(job->cover.width);
        fittedOptions->coverHeight = static_cast<int>(job->cover.height);
    }
    // Once every caller has gone, the decode stops at its next check; the file is kept all the same.
    std::function<bool()> abandoned = [flag = job->abandoned] { return flag->load(); };
    if (wholeOptions)
        wholeOptions->abandoned = abandoned;
    if (fittedOptions)
        fittedOptions->abandoned = abandoned;
    // The shared picture covers each caller's box: it is kept under every one of them, so each
    // view scrolled back finds it (the box they cover together may be none of theirs).
    std::vector<Size> fittedBoxes = job->boxes;
    using Outcome = std::optional<std::expected<Decoded, std::string>>;
    // The job is held until its answer is on the main thread (a caller of the whole picture may
    // have started another download of the address meanwhile), and let go there, never on a worker.
    std::uint64_t generation = m_generation;
    dispatchDecode([this, held = job, generation, bytes, wholeOptions, fittedOptions, fittedBoxes = std::move(fittedBoxes), full = m_limits]() mutable {
        Outcome fitted, whole;
        if (fittedOptions)
            fitted = decodePicture(asText(*bytes), *fittedOptions, full);
        if (wholeOptions)
            whole = decodePicture(asText(*bytes), *wholeOptions, full);
        dispatchMainAsync([this, job = std::move(held), generation, bytes, fittedBoxes = std::move(fittedBoxes), whole = std::move(whole), fitted = std::move(fitted)]() mutable {
            if (generation != m_generation)
                return;
            if (job->abandoned->load()) {
                // Nobody waits for the picture any more; the file that arrived is kept.
                if (job->store)
                    ImageCache::shared().storeSharedBytes(nullptr, bytes, ImageCache::keyForUrl(job->url));
                return;
            }
            auto resultOf = [&](Outcome& decoded) {
                if (!decoded)
                    return failure(job->url, "not decoded");
                if (!*decoded)
                    return failure(job->url, "the picture could not be read: " + decoded->error());
                ImageDownloadResult result;
                result.image = (*decoded)->image;
                result.reduced = (*decoded)->reduced;
                result.measuredSize = result.image->size();
                result.url = job->url;
                result.bytes = bytes;
                return result;
            };
            ImageDownloadResult wholeResult = resultOf(whole), fittedResult = resultOf(fitted);
            if (job->store) {
                // A picture decoded smaller than its file is for the views that asked, not for
                // the memory store that full-size callers read.
                ImagePtr kept = wholeResult.image ? wholeResult.image : !fittedResult.reduced ? fittedResult.image : nullptr;
                ImageCache::shared().storeSharedBytes(kept, bytes, ImageCache::keyForUrl(job->url));
                // A still read smaller is kept for views of its callers' sizes alone.
                if (fittedResult.image && fittedResult.reduced && ImageCache::keepsReduced(bytesView(bytes), *fittedResult.image)) {
                    for (const Size& box : fittedBoxes)
                        ImageCache::shared().storeReducedInMemory(ImageCache::keyForUrl(job->url), box, fittedResult.image);
                }
            }
            if (!whole)
                wholeResult = fittedResult;
            if (!fitted)
                fittedResult = wholeResult;
            // Callers that only measure (or fetch the file) take whichever picture was decoded,
            // or, when none could be, the size its header declares, with the bytes: a file that
            // arrived is the file, whether or not some view could decode it. A view decides what
            // it offers to act on from its own load.
            ImageDownloadResult measured = wholeResult.succeeded() ? wholeResult : fittedResult;
            if (!measured.succeeded())
                measured = measuredFrom(job->url, job->scale, bytes);
            finishJob(job, std::move(wholeResult), std::move(fittedResult), std::move(measured));
        });
    });
}

void ImageDownloader::finishJob(const std::shared_ptr<Job>& job, ImageDownloadResult result)
{
    ImageDownloadResult fitted = result, measured = result;
    finishJob(job, std::move(result), std::move(fitted), std::move(measured));
}

void ImageDownloader::finishJob(const std::shared_ptr<Job>& job, ImageDownloadResult whole, ImageDownloadResult fitted, ImageDownloadResult measured)
{
    if (auto it = m_jobs.find(job->url); it != m_jobs.end() && it->second == job)
        m_jobs.erase(it);
    std::erase(m_waiting, job);
    auto callers = std::move(job->callers);
    job->callers.clear();
    // Each caller is answered in its own turn of the main loop, like every other answer, so a
    // completion that starts or cancels downloads never runs inside another's.
    for (auto& caller : callers) {
        const Want want = caller.want;
        deliverLater(std::move(caller), want == Want::Fitted ? fitted : want == Want::Measure ? measured : whole);
    }
}

void ImageDownloader::cancelCaller(std::uint64_t tokenId, const std::string& url)
{
    if (auto read = m_diskReads.find(tokenId); read != m_diskReads.end()) {
        // A read of the disk store is the caller's own: dropped at its next check, and its
        // answer, when it comes, turns into the cancel.
        read->second->store(true);
        m_diskReads.erase(read);
        return;
    }
    auto it = m_jobs.find(url);
    if (it == m_jobs.end())
        return; // answered already; the queued answer turns into a cancel
    auto job = it->second;
    auto callerIt = std::find_if(job->callers.begin(), job->callers.end(), [&](const Caller& c) { return c.token->m_id == tokenId; });
    if (callerIt == job->callers.end())
        return;
    Caller caller = std::move(*callerIt);
    job->callers.erase(callerIt);

    auto result = failure(url, "cancelled");
    result.cancelled = true;
    deliverLater(std::move(caller), std::move(result));

    if (!job->callers.empty())
        return;
    // Nobody waits for this address any more: stop fetching it, or decoding it.
    job->abandoned->store(true);
    m_jobs.erase(it);
    if (!job->started) {
        std::erase(m_waiting, job);
        return;
    }
    if (!job->finishing) {
        if (job->task)
            job->task->cancel();
        endTransfer(job);
        startWaitingJobs();
    }
}

void ImageDownloader::resetForTesting()
{
    ++m_generation;
    for (auto& [url, job] : m_jobs) {
        if (job->task)
            job->task->cancel();
        if (job->idleTimer)
            RunLoop::main().cancelTimer(job->idleTimer);
    }
    m_jobs.clear();
    m_diskReads.clear();
    m_waiting.clear();
    m_running = 0;
    m_maxConcurrent = defaultMaxConcurrentDownloads;
    m_connectTimeout = defaultConnectTimeoutSeconds;
    m_idleTimeout = defaultIdleTimeoutSeconds;
    m_maxBytes = defaultMaxBytes;
    m_limits = DecodeLimits {};
}

} // namespace kit
