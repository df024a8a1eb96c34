#pragma once

#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/PictureFile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class HttpTask;
class ImageDownloader;
struct HttpResponse;

// How one picture download ended: `error` on failure; on success `image` (and its size), or for
// a measuring download only `measuredSize`.
struct ImageDownloadResult {
    ImagePtr image;                   // the decoded picture; null on failure
    SharedBytes bytes;                // the bytes as received (or as the cache keeps them), shared by
                                      // every caller of the download; null when a view's or a
                                      // full-size caller's load fails (a caller that only
                                      // measures, or fetches the file, gets them whenever the
                                      // file came, whether or not it can be decoded)
    std::string error;                // a text fit for a log line; empty on success
    std::string url;                  // the address that was asked for
    bool cancelled = false;           // the download was cancelled (error is "cancelled")
    bool timedOut = false;            // no progress for the idle time-out, or no connection in time
    bool fromCache = false;           // answered by the image cache without the network
    // The picture was decoded smaller than its file (a JPEG read at a reduced size for a view, or
    // an animation's first frame alone): fit to show in that view, not to stand in for the whole
    // picture.
    bool reduced = false;

    // A measuring download (ImageDownloadOptions::measureOnly): the size in points its header
    // declares, with no picture decoded, upright as the decoded picture has it (a photo its EXIF
    // orientation turns a quarter has its sides swapped). Set on every success.
    std::optional<Size> measuredSize;

    bool succeeded() const { return image != nullptr || measuredSize.has_value(); }
    // The picture's file as it arrived, for acting on it (empty when the bytes did not come):
    // `image` may be a smaller stand-in, fit only to show.
    PictureFile file() const { return PictureFile {bytes, url}; }
};

using ImageDownloadCompletion = std::function<void(const ImageDownloadResult& result)>;
// A picture's file for an act on it, or why it cannot be had (a text fit for a log line).
using PictureFileCompletion = std::function<void(const std::expected<PictureFile, std::string>& file)>;
// Bytes received so far and the expected total (0 when the server did not say); main thread.
using ImageDownloadProgress = std::function<void(std::int64_t received, std::int64_t expected)>;

struct ImageDownloadOptions {
    // Keep the picture and its bytes in the image cache under the address once it arrives.
    bool storeInCache = true;
    // Answer from the image cache (memory, then disk) when it already holds the address, without
    // touching the network.
    bool useCache = true;
    // Learn only the picture's size, from the header of its bytes, without decoding its pixels
    // (a picture in memory answers with its own size). The bytes still go to the disk store (not
    // to memory), so a later load of the address does not fetch it again. When another caller
    // wants the whole picture of the same address meanwhile, the picture is decoded and this
    // caller gets its size too.
    bool measureOnly = false;
    // The picture is for a view of this many pixels (a grid cell), not a full-size viewer: it is
    // decoded within limitsForView of it (a JPEG or a PNG read row by row at a reduced size where
    // its file allows: a 1170 x 2532 screenshot costs a cell its reduced pixels and a row); a GIF
    // shows its first frame, fitted to the view (the view plays the rest from the file), and a
    // picture of another format over them its one frame fitted to the view, when that frame is
    // an ordinary one (limitsForOneFrame); anything else is an error. A picture decoded smaller
    // than its file (or only its first frame) is not kept in memory
    // under its address, which full-size callers share; a still read smaller is kept for views of
    // its size alone (ImageCache::pictureFromMemory), so a cell scrolled back shows at once. Callers of the same address that join
    // one download keep their budgets: the views share the tightest of theirs, and a full-size
    // caller (or one that only measures) never lifts it; when both kinds wait, the picture is
    // decoded once for each kind.
    std::optional<Size> viewPixels;
};

// A started download, to cancel it. Dropping the token does not cancel.
class ImageDownloadToken {
public:
    // The completion still runs, once, on the main thread, with `cancelled` set, unless it
    // already ran. Other callers waiting for the same address are not affected.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    bool isFinished() const { return m_finished; }
    const std::string& url() const { return m_url; }

private:
    friend class ImageDownloader;
    ImageDownloader* m_owner = nullptr;
    std::string m_url;
    std::uint64_t m_id = 0;
    bool m_cancelled = false;
    bool m_finished = false;
};

// Downloads pictures by address on the kit's HTTP client and decodes them on the worker pool.
//
// - Only http and https addresses are fetched; any other address (file://, ftp://, a bare key)
//   fails at once.
// - At most maxConcurrentDownloads transfers run at a time (6 by default); the rest wait in the
//   order asked, and a waiting download that is cancelled never reaches the network.
// - Decodes run on the worker pool newest first (dispatchDecode): what was asked for last is what
//   the screen shows now. A decode every caller of which has cancelled is dropped before it
//   starts or between the passes of a progressive JPEG; a caller still waiting keeps it going.
//   The file that arrived is kept on disk all the same.
// - The same address asked for again while it is being fetched is fetched once; every caller gets
//   its own completion.
// - Replies other than 2xx, bodies that are not a PNG, JPEG or GIF, bodies larger than maxBytes
//   and pictures over the decode limits (checked on the sizes the file declares, before any pixel
//   is allocated) are errors.
// - Time-outs: the connection must be made within the connect time-out, and a transfer that
//   makes no progress for the idle time-out is given up (time without progress, not the whole
//   transfer: a large picture on a slow line that keeps arriving is not cut off).
// - Scale: an address containing "@2x." or "@3x." is decoded at that scale, any other at the
//   main screen's. A GIF asked for whole arrives with every frame and its delays (for a view, its
//   first frame alone: see viewPixels); one frame gives a still picture.
//
// Main thread only: download() is called there, and every progress report and completion runs
// there, each completion exactly once (also for a cancel, a time-out or a refused address),
// never from inside download() itself.
class ImageDownloader {
public:
    static constexpr int defaultMaxConcurrentDownloads = 6;
    static constexpr double defaultConnectTimeoutSeconds = 15;
    static constexpr double defaultIdleTimeoutSeconds = 15;
    static constexpr std::size_t defaultMaxBytes = 16 * 1024 * 1024;

    static ImageDownloader& shared();

    std::shared_ptr<ImageDownloadToken> download(const std::string& url, ImageDownloadCompletion completion,
        ImageDownloadProgress progress = {}, ImageDownloadOptions options = {});

    // The picture's file for an act on it (save, send, share, a key, the editor): its bytes from
    // the image cache's disk store or the network, no pixel decoded. An address that is not
    // http(s) is a made picture's key, looked up in the cache only. A file that is not a picture
    // the kit reads, or cannot be had, is an error. The completion runs once, later, on the main
    // thread; cancelling the token runs it with the error "cancelled".
    std::shared_ptr<ImageDownloadToken> fetchFile(const std::string& address, PictureFileCompletion completion);

    // Whether the address is one the downloader fetches (http or https with a host).
    static bool isDownloadableUrl(std::string_view url);
    // The scale a picture at this address is decoded at: 3 or 2 for "@3x." / "@2x.", else the
    // main screen's.
    static double scaleForUrl(std::string_view url);

    int maxConcurrentDownloads() const { return m_maxConcurrent; }
    void setMaxConcurrentDownloads(int count);
    double connectTimeoutSeconds() const { return m_connectTimeout; }
    void setConnectTimeoutSeconds(double seconds);
    double idleTimeoutSeconds() const { return m_idleTimeout; }
    void setIdleTimeoutSeconds(double seconds);
    std::size_t maxBytes() const { return m_maxBytes; }
    void setMaxBytes(std::size_t bytes);
    const DecodeLimits& decodeLimits() const { return m_limits; }
    // What a picture at this address is decoded with: its scale, and the full limits or those
    // fitted to a view of `viewPixels`.
    DecodeOptions decodeOptions(std::string_view url, const std::optional<Size>& viewPixels) const;
    void setDecodeLimits(const DecodeLimits& limits);

    // A picture's bytes decoded as `options` (from decodeOptions) say, on any thread; `full` is
    // decodeLimits() when the options were made. For a view (options.maxPixelSize set), a GIF
    // gives its first frame alone (the view plays the rest from the file), and a picture of any
    // format over the view's limits for a whole decode, whose one frame is an ordinary one
    // (limitsForOneFrame of `full`), gives that frame: each made small enough to cover a view of
    // maxPixelSize a side, a still in the cell rather than an error. `reduced` says the picture
    // is less than its file (fewer pixels, or the first of several frames): fit for the views
    // that asked, never kept as the whole picture.
    struct Decoded {
        ImagePtr image;
        bool reduced = false;
    };
    static std::expected<Decoded, std::string> decodePicture(std::string_view bytes, const DecodeOptions& options, const DecodeLimits& full);

    // Runs a picture decode on the worker pool, the newest asked for first: a grid scrolled or a
    // viewer opened asks last for what is on screen now, and the decodes cells that have gone
    // asked for earlier wait behind it (most are dropped by then: DecodeOptions::abandoned).
    static void dispatchDecode(Task task);
    // How many picture decodes (network and disk, for views and whole) have begun reading pixels
    // in this process; a decode dropped before its turn is not counted (tests read this).
    static long decodesStartedCount();

    // Transfers on the network now, and downloads waiting for a free transfer.
    std::size_t activeCount() const;
    std::size_t queuedCount() const;

    // Between tests: forgets every download without calling anyone and restores the defaults.
    void resetForTesting();

    ImageDownloader() = default;
    ImageDownloader(const ImageDownloader&) = delete;
    ImageDownloader& operator=(const ImageDownloader&) = delete;

private:
    // What a caller wants of the picture.
    enum class Want { Measure, Fitted, Full };
    struct Caller {
        std::shared_ptr<ImageDownloadToken> token;
        ImageDownloadCompletion completion;
        ImageDownloadProgress progress;
        Want want = Want::Full;
    };
    // One address being fetched, shared by every caller that asked for it meanwhile.
    struct Job {
        std::uint64_t id = 0;
        std::string url;
        double scale = 1;
        bool store = false;
        bool full = false; // a caller wants the whole picture
        std::optional<Size> fit; // the tightest view among the callers that want a fitted picture
        double longestSide = 0; // the longest side among those views: how small a JPEG may be read
        Size cover; // the widest and the tallest of those views: what the picture they share covers
        std::vector<Size> boxes; // each of those views' pixel boxes, once: where memory keeps that picture
        bool started = false;
        bool finishing = false;
        std::vector<Caller> callers;
        std::shared_ptr<HttpTask> task;
        TimerId idleTimer = 0;
        bool timedOut = false;
        // Set once every caller has cancelled: the decode, if any, stops at its next check.
        std::shared_ptr<std::atomic<bool>> abandoned = std::make_shared<std::atomic<bool>>(false);
    };

    void enqueue(Caller caller, const ImageDownloadOptions& options);
    void startWaitingJobs();
    void startJob(const std::shared_ptr<Job>& job);
    void armIdleTimer(const std::shared_ptr<Job>& job);
    void onProgress(const std::shared_ptr<Job>& job, std::int64_t received, std::int64_t expected);
    void onResponse(const std::shared_ptr<Job>& job, const HttpResponse& response);
    void finishJob(const std::shared_ptr<Job>& job, ImageDownloadResult result);
    // Callers that want a fitted picture get `fitted`, those that only measure `measured`, the
    // others `whole`.
    void finishJob(const std::shared_ptr<Job>& job, ImageDownloadResult whole, ImageDownloadResult fitted, ImageDownloadResult measured);
    static void join(Job& job, const Caller& caller, const ImageDownloadOptions& options);
    void endTransfer(const std::shared_ptr<Job>& job);
    void cancelCaller(std::uint64_t tokenId, const std::string& url);
    static void deliverLater(Caller caller, ImageDownloadResult result);

    friend class ImageDownloadToken;

    std::map<std::string, std::shared_ptr<Job>> m_jobs; // by address, waiting or running
    // A caller's own read of the disk store, by token: its flag drops the read when it cancels.
    std::map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> m_diskReads;
    std::deque<std::shared_ptr<Job>> m_waiting;
    std::size_t m_running = 0;
    std::uint64_t m_nextId = 1;
    std::uint64_t m_generation = 0;

    int m_maxConcurrent = defaultMaxConcurrentDownloads;
    double m_connectTimeout = defaultConnectTimeoutSeconds;
    double m_idleTimeout = defaultIdleTimeoutSeconds;
    std::size_t m_maxBytes = defaultMaxBytes;
    DecodeLimits m_limits;
};

} // namespace kit
