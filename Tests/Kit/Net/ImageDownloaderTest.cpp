#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Server/SampleServer.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>

using namespace kit;
using mirel::server::Misbehaviour;
using mirel::server::SampleServer;
using mirel::server::StoredPicture;

namespace {

std::string png(int width, int height, std::uint32_t colour = 0xFF2266AAu)
{
    return test::plainPng(width, height, colour);
}

std::uint32_t crc32(const std::string& bytes, std::size_t from, std::size_t count)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < from + count; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small, valid PNG whose header claims width x height pixels.
std::string pngClaiming(std::uint32_t width, std::uint32_t height)
{
    std::string bytes = png(2, 2);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    put(29, crc32(bytes, 12, 17)); // IHDR's type and data
    return bytes;
}

class ImageDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.recordRequests(); // the tests count what reached the server
        ASSERT_GT(server.start(0), 0);
    }

    std::string url(const std::string& picturePath) { return server.pictureBase() + picturePath; }
    void serve(const std::string& picturePath, std::string bytes, std::string type = "image/png")
    {
        server.community().storePicture(picturePath, StoredPicture {std::move(bytes), std::move(type)});
    }

    // Every answer a download gave, and whether each came on the main thread.
    struct Answers {
        std::vector<ImageDownloadResult> results;
        bool allOnMain = true;
        ImageDownloadCompletion completion()
        {
            return [this](const ImageDownloadResult& r) {
                allOnMain = allOnMain && RunLoop::main().isMainThread();
                results.push_back(r);
            };
        }
    };

    // Runs the loop until `answers` holds `count` results, then a little longer to catch extras.
    void waitFor(const Answers& answers, std::size_t count = 1, double seconds = 10)
    {
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return answers.results.size() >= count; }, seconds));
        RunLoop::main().runUntil([] { return false; }, 0.1);
        EXPECT_EQ(answers.results.size(), count);
        EXPECT_TRUE(answers.allOnMain);
    }

    test::TemporaryHome home;
    SampleServer server;
    ImageDownloader& downloader = ImageDownloader::shared();
    ImageCache& cache = ImageCache::shared();
};

TEST_F(ImageDownloaderTest, DeliversThePictureAndItsBytesAndKeepsThemInTheCache)
{
    const std::string body = png(120, 80);
    serve("t/a.png", body);
    Answers answers;
    std::vector<std::int64_t> progress;
    bool returned = false;
    downloader.download(url("t/a.png"), [&](const ImageDownloadResult& r) {
        EXPECT_TRUE(returned) << "the completion ran inside download()";
        answers.completion()(r);
    }, [&](std::int64_t received, std::int64_t) { progress.push_back(received); });
    returned = true;
    waitFor(answers);
    const auto& r = answers.results[0];
    ASSERT_TRUE(r.succeeded()) << r.error;
    EXPECT_EQ(r.url, url("t/a.png"));
    ASSERT_TRUE(r.bytes);
    EXPECT_EQ(std::string(r.bytes->begin(), r.bytes->end()), body);
    EXPECT_EQ(r.image->pixelWidth(), 120);
    EXPECT_EQ(r.image->scale(), 2); // the screen's
    EXPECT_FALSE(r.fromCache);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), static_cast<std::int64_t>(body.size()));

    // Kept under the address, in memory and as the very bytes on disk.
    EXPECT_EQ(cache.imageFromMemory(ImageCache::keyForUrl(url("t/a.png"))), r.image);
    cache.waitForDiskWritesForTesting();
    EXPECT_EQ(cache.bytesFromDisk(url("t/a.png")), *r.bytes);

    // Asked again, the cache answers and the server hears nothing.
    server.clearRequests();
    Answers again;
    const long mainReads = ImageCache::mainThreadDiskReadCount();
    downloader.download(url("t/a.png"), again.completion());
    waitFor(again);
    EXPECT_EQ(ImageCache::mainThreadDiskReadCount(), mainReads) << "a memory hit reads its bytes off the main thread";
    EXPECT_TRUE(again.results[0].fromCache);
    EXPECT_EQ(again.results[0].image, r.image);
    ASSERT_TRUE(again.results[0].bytes);
    EXPECT_EQ(*again.results[0].bytes, *r.bytes);
    EXPECT_TRUE(server.requests().empty());

    // Without storing, nothing lands in the cache.
    serve("t/b.png", png(10, 10));
    Answers unstored;
    ImageDownloadOptions options;
    options.storeInCache = false;
    downloader.download(url("t/b.png"), unstored.completion(), {}, options);
    waitFor(unstored);
    EXPECT_TRUE(unstored.results[0].succeeded());
    cache.waitForDiskWritesForTesting();
    EXPECT_EQ(cache.imageFromCache(url("t/b.png")), nullptr);
}

TEST_F(ImageDownloaderTest, ScaleComesFromTheAddressAndGifsKeepEveryFrame)
{
    serve("s/face@3x.png", png(90, 60));
    serve("s/face@2x.png", png(90, 60));
    auto gif = *GifEncoder::encode({test::makeBitmap(20, 20, [](int, int) { return 0xFFFF0000u; }),
                                       test::makeBitmap(20, 20, [](int, int) { return 0xFF00FF00u; }),
                                       test::makeBitmap(20, 20, [](int, int) { return 0xFF0000FFu; })},
        {0.1, 0.2, 0.3}, 0);
    serve("s/anim.gif", gif, "image/gif");

    Answers answers;
    for (auto path : {"s/face@3x.png", "s/face@2x.png", "s/anim.gif"})
        downloader.download(url(path), answers.completion());
    waitFor(answers, 3);
    std::map<std::string, ImagePtr> byUrl;
    for (auto& r : answers.results) {
        ASSERT_TRUE(r.succeeded()) << r.url << ": " << r.error;
        byUrl[r.url] = r.image;
    }
    EXPECT_EQ(byUrl[url("s/face@3x.png")]->scale(), 3);
    EXPECT_DOUBLE_EQ(byUrl[url("s/face@3x.png")]->size().width, 30);
    EXPECT_EQ(byUrl[url("s/face@2x.png")]->scale(), 2);
    auto anim = byUrl[url("s/anim.gif")];
    ASSERT_EQ(anim->frames().size(), 3u);
    EXPECT_NEAR(anim->delays()[0], 0.1, 1e-9);
    EXPECT_NEAR(anim->delays()[2], 0.3, 1e-9);
    EXPECT_NEAR(anim->duration(), 0.6, 1e-9);
}

TEST_F(ImageDownloaderTest, EveryFailureIsExactlyOneErrorOnTheMainThread)
{
    downloader.setIdleTimeoutSeconds(0.6);
    downloader.setMaxBytes(64 * 1024);
    serve("f/huge.png", pngClaiming(30000, 30000));
    serve("f/wide.png", pngClaiming(40000, 1));
    serve("f/html.png", "<html><body>not here</body></html>", "text/html");
    serve("f/empty.png", "");
    serve("f/truncated.png", png(64, 64).substr(0, 60));
    serve("f/big.png", std::string(200 * 1024, 'x'));
    serve("f/slow.png", png(4, 4));
    server.setMisbehaviourForTesting("/pic/f/slow.png", Misbehaviour {.delaySeconds = 30});
    serve("f/dropped.png", png(4, 4));
    server.setMisbehaviourForTesting("/pic/f/dropped.png", Misbehaviour {.dropConnection = true});
    serve("f/500.png", png(4, 4));
    server.setMisbehaviourForTesting("/pic/f/500.png", Misbehaviour {.status = 500});
    server.clearRequests();

    struct Case {
        std::string url;
        std::string errorContains;
        bool reachesServer = true;
        bool timedOut = false;
    };
    const std::vector<Case> cases = {
        {url("f/missing.png"), "404"},
        {url("f/500.png"), "500"},
        {url("f/html.png"), "not a picture (text/html)"},
        {url("f/empty.png"), "no picture"},
        {url("f/huge.png"), "could not be read"},
        {url("f/wide.png"), "could not be read"},
        {url("f/truncated.png"), "could not be read"},
        {url("f/big.png"), "larger than"},
        {url("f/dropped.png"), ""},
        {url("f/slow.png"), "timed out", true, true},
        {"file:///etc/passwd", "not an http or https address", false},
        {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/pic/f/html.png", "not an http or https address", false},
        {"FILE:" + home.path().string() + "/x.png", "not an http", false},
        {"http:///pic/x.png", "not an http", false},
        {"", "no address", false},
        {"0123456789ABCDEF0123456789ABCDEF.png", "not an http", false},
    };
    Answers answers;
    for (const auto& c : cases)
        downloader.download(c.url, answers.completion());
    waitFor(answers, cases.size());
    for (const auto& c : cases) {
        auto it = std::find_if(answers.results.begin(), answers.results.end(), [&](auto& r) { return r.url == c.url; });
        ASSERT_NE(it, answers.results.end()) << c.url;
        EXPECT_EQ(std::count_if(answers.results.begin(), answers.results.end(), [&](auto& r) { return r.url == c.url; }), 1) << c.url;
        EXPECT_FALSE(it->succeeded()) << c.url;
        EXPECT_EQ(it->image, nullptr) << c.url;
        EXPECT_FALSE(it->bytes) << c.url;
        EXPECT_FALSE(it->error.empty()) << c.url;
        EXPECT_NE(it->error.find(c.errorContains), std::string::npos) << c.url << ": " << it->error;
        EXPECT_EQ(it->timedOut, c.timedOut) << c.url;
        EXPECT_FALSE(it->cancelled) << c.url;
        EXPECT_EQ(cache.imageFromCache(c.url), nullptr) << c.url;
    }
    // The refused addresses never went out; the fetched ones went out once each.
    for (const auto& request : server.requests())
        EXPECT_TRUE(request.path.starts_with("/pic/f/")) << request.path;
    EXPECT_EQ(server.requestsTo("/pic/f/missing.png").size(), 1u);
    EXPECT_EQ(downloader.activeCount(), 0u);
}

TEST_F(ImageDownloaderTest, OneAddressInFlightIsFetchedOnceForEveryCaller)
{
    serve("d/shared.png", png(16, 16));
    server.setMisbehaviourForTesting("/pic/d/shared.png", Misbehaviour {.delaySeconds = 0.3});
    Answers answers;
    ImageDownloadOptions unstored;
    unstored.storeInCache = false;
    downloader.download(url("d/shared.png"), answers.completion(), {}, unstored);
    downloader.download(url("d/shared.png"), answers.completion());
    downloader.download(url("d/shared.png"), answers.completion());
    EXPECT_EQ(downloader.activeCount(), 1u);
    waitFor(answers, 3);
    EXPECT_EQ(server.requestsTo("/pic/d/shared.png").size(), 1u);
    for (auto& r : answers.results) {
        EXPECT_EQ(r.image, answers.results[0].image);
        EXPECT_EQ(r.bytes, answers.results[0].bytes) << "one copy of the bytes, shared, not one per caller";
    }
    ASSERT_NE(answers.results[0].image, nullptr);
    ASSERT_TRUE(answers.results[0].bytes);
    // One caller wanted it kept, so it is.
    EXPECT_EQ(cache.imageFromMemory(url("d/shared.png")), answers.results[0].image);
}

TEST_F(ImageDownloaderTest, TransfersAreCappedAndCancelledOnesNeverReachTheServer)
{
    downloader.setMaxConcurrentDownloads(3);
    for (int i = 0; i < 8; ++i) {
        serve("c/" + std::to_string(i) + ".png", png(8, 8));
        server.setMisbehaviourForTesting("/pic/c/" + std::to_string(i) + ".png", Misbehaviour {.delaySeconds = 0.2});
    }
    Answers answers;
    std::vector<std::shared_ptr<ImageDownloadToken>> tokens;
    for (int i = 0; i < 8; ++i)
        tokens.push_back(downloader.download(url("c/" + std::to_string(i) + ".png"), answers.completion()));
    EXPECT_EQ(downloader.activeCount(), 3u);
    EXPECT_EQ(downloader.queuedCount(), 5u);

    tokens[1]->cancel(); // on the network
    tokens[6]->cancel(); // still waiting
    tokens[6]->cancel(); // twice changes nothing
    std::size_t most = 0;
    RunLoop::main().runUntil([&] {
        most = std::max(most, downloader.activeCount());
        return answers.results.size() >= 8;
    }, 10);
    waitFor(answers, 8);
    EXPECT_LE(most, 3u);
    int cancelled = 0;
    for (auto& r : answers.results) {
        if (r.cancelled) {
            ++cancelled;
            EXPECT_EQ(r.image, nullptr);
            EXPECT_EQ(r.error, "cancelled");
        } else {
            EXPECT_TRUE(r.succeeded()) << r.url << ": " << r.error;
        }
    }
    EXPECT_EQ(cancelled, 2);
    EXPECT_TRUE(server.requestsTo("/pic/c/6.png").empty());
    // Cancelling after the answer changes nothing.
    tokens[0]->cancel();
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(answers.results.size(), 8u);
    EXPECT_TRUE(tokens[0]->isFinished());
}

TEST_F(ImageDownloaderTest, CancellingOneCallerLeavesTheOthersOfTheSameAddress)
{
    serve("d/two.png", png(8, 8));
    server.setMisbehaviourForTesting("/pic/d/two.png", Misbehaviour {.delaySeconds = 0.2});
    Answers first, second;
    auto token = downloader.download(url("d/two.png"), first.completion());
    downloader.download(url("d/two.png"), second.completion());
    token->cancel();
    waitFor(first);
    waitFor(second);
    EXPECT_TRUE(first.results[0].cancelled);
    EXPECT_TRUE(second.results[0].succeeded()) << second.results[0].error;
}

// A picture host that sends its body a few bytes at a time: steadily for /steady.png, and for
// /stalls.png half of it and then nothing.
class TricklingHost {
public:
    explicit TricklingHost(std::string body)
        : m_body(std::move(body))
    {
        for (auto [path, stallAt] : {std::pair {"/steady.png", std::string::npos}, std::pair {"/stalls.png", m_body.size() / 2}}) {
            m_http.Get(path, [this, stallAt](const httplib::Request&, httplib::Response& res) {
                res.set_content_provider(m_body.size(), "image/png", [this, stallAt](size_t offset, size_t, httplib::DataSink& sink) {
                    bool stalled = offset >= stallAt;
                    for (int i = 0; i < (stalled ? 500 : 10) && !m_stopping; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    if (m_stopping || stalled)
                        return false;
                    std::size_t n = std::min<std::size_t>(m_body.size() / 36 + 1, m_body.size() - offset);
                    sink.write(m_body.data() + offset, n);
                    return true;
                });
            });
        }
        m_http.set_keep_alive_max_count(1); // no idle connection holds stop()
        m_port = m_http.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_http.listen_after_bind(); });
        for (int i = 0; i < 5000 && !m_http.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TricklingHost()
    {
        m_stopping = true;
        m_http.stop();
        m_thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    std::string m_body;
    httplib::Server m_http;
    std::atomic<bool> m_stopping {false};
    int m_port = 0;
    std::thread m_thread;
};

// The idle time-out counts time without progress: a picture that keeps arriving for longer
// than the time-out is not cut off, one that stops arriving is.
TEST_F(ImageDownloaderTest, TheIdleTimeOutCountsTimeWithoutProgress)
{
    TricklingHost host(png(64, 64, 0xFF123456u) + std::string(2000, '\0'));
    // A chunk every 0.1 s against 1.5 s of allowed silence: a loaded machine stalling the
    // trickling thread for a moment does not look like a stall.
    downloader.setIdleTimeoutSeconds(1.5);
    Answers answers;
    auto started = std::chrono::steady_clock::now();
    downloader.download(host.url("/steady.png"), answers.completion());
    downloader.download(host.url("/stalls.png"), answers.completion());
    waitFor(answers, 2);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::map<std::string, ImageDownloadResult> byUrl;
    for (auto& r : answers.results)
        byUrl[r.url] = r;
    EXPECT_TRUE(byUrl[host.url("/steady.png")].succeeded()) << byUrl[host.url("/steady.png")].error;
    EXPECT_GT(seconds, 3.0); // twice the time-out, and still whole
    EXPECT_TRUE(byUrl[host.url("/stalls.png")].timedOut);
    EXPECT_FALSE(byUrl[host.url("/stalls.png")].succeeded());
}

// 500 distinct 500 x 500 pictures through the downloader into the cache: the memory store stays
// within its bound after every arrival, and what it counts is what it holds.
TEST_F(ImageDownloaderTest, ManyPicturesKeepTheMemoryStoreUnderItsBound)
{
    const int count = 500;
    const std::size_t each = 500 * 500 * 4;
    // Distinct addresses are what the cache keys on; a few distinct files keep the test quick.
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(png(500, 500, 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8)));
    for (int i = 0; i < count; ++i)
        serve("m/" + std::to_string(i) + ".png", files[i % files.size()]);
    const std::size_t limit = cache.memoryLimitBytes();
    std::size_t most = 0;
    int done = 0;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        downloader.download(url("m/" + std::to_string(i) + ".png"), [&](const ImageDownloadResult& r) {
            ++done;
            failed += r.succeeded() ? 0 : 1;
            most = std::max(most, cache.memoryCostBytes());
        });
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done == count; }, 120));
    EXPECT_EQ(failed, 0);
    EXPECT_LE(most, limit);
    EXPECT_GT(most, limit - 2 * each); // the store was used to its bound, not emptied early
    EXPECT_EQ(cache.memoryCostBytes(), cache.memoryCount() * each);
    EXPECT_EQ(cache.memoryCount(), limit / each);
    // Every picture is on disk (or on its way there).
    for (int i : {0, 250, 499})
        EXPECT_TRUE(cache.diskHasKey(url("m/" + std::to_string(i) + ".png"))) << i;
}

// Measuring: the size comes from the header with no picture decoded; the bytes go to disk only,
// so a later measure or a whole load of the address is answered without the network. A
// measuring caller and a whole-picture caller of the same address share one fetch; a body whose
// header cannot be read is an error.
TEST_F(ImageDownloaderTest, MeasuringReadsTheHeaderAndKeepsTheBytesOnDisk)
{
    ImageDownloadOptions measure;
    measure.measureOnly = true;
    serve("m/a.png", png(120, 80));
    Answers first;
    downloader.download(url("m/a.png"), first.completion(), {}, measure);
    waitFor(first);
    const auto& r = first.results[0];
    ASSERT_TRUE(r.succeeded()) << r.error;
    EXPECT_EQ(r.image, nullptr) << "nothing decoded";
    EXPECT_EQ(r.measuredSize, (Size {60, 40})) << "points at the screen's scale";
    EXPECT_EQ(cache.imageFromMemory(url("m/a.png")), nullptr);
    cache.waitForDiskWritesForTesting();
    ASSERT_TRUE(r.bytes);
    EXPECT_EQ(cache.bytesFromDisk(url("m/a.png")), *r.bytes);

    server.clearRequests();
    Answers again, whole;
    const long mainReads = ImageCache::mainThreadDiskReadCount();
    downloader.download(url("m/a.png"), again.completion(), {}, measure);
    waitFor(again);
    EXPECT_EQ(ImageCache::mainThreadDiskReadCount(), mainReads) << "the header is read off the main thread";
    EXPECT_TRUE(again.results[0].fromCache);
    EXPECT_EQ(again.results[0].measuredSize, (Size {60, 40}));
    downloader.download(url("m/a.png"), whole.completion());
    waitFor(whole);
    ASSERT_NE(whole.results[0].image, nullptr);
    EXPECT_EQ(whole.results[0].image->pixelWidth(), 120);
    EXPECT_TRUE(server.requests().empty()) << "the cells do not download it again";

    // Shared fetch: the whole-picture caller's wish wins, both learn the size.
    serve("m/b.png", png(30, 10));
    server.setMisbehaviourForTesting("/pic/m/b.png", Misbehaviour {.delaySeconds = 0.3});
    Answers both;
    downloader.download(url("m/b.png"), both.completion(), {}, measure);
    downloader.download(url("m/b.png"), both.completion());
    waitFor(both, 2);
    EXPECT_EQ(server.requestsTo("/pic/m/b.png").size(), 1u);
    for (auto& result : both.results) {
        ASSERT_NE(result.image, nullptr);
        EXPECT_EQ(result.measuredSize, (Size {15, 5}));
    }

    // Only the signature, no header to read.
    serve("m/cut.gif", "GIF89a", "image/gif");
    Answers cut;
    downloader.download(url("m/cut.gif"), cut.completion(), {}, measure);
    waitFor(cut);
    EXPECT_FALSE(cut.results[0].succeeded());
    EXPECT_FALSE(cut.results[0].error.empty());
}

// A phone's portrait photo is stored landscape with an EXIF orientation that turns it: a measure
// answers the size it shows at, upright, whether its header is read from the network, from the
// disk store, or its decoded picture is in memory; an upright and a mirrored one keep their sides.
TEST_F(ImageDownloaderTest, MeasuringATurnedPhotoAnswersItsUprightSize)
{
    ImageDownloadOptions measure;
    measure.measureOnly = true;
    const std::string stored = test::plainJpeg(120, 80, 0x336699);
    struct Case {
        const char* what;
        int orientation;
        Size points; // at the screen's scale of 2
    } cases[] = {
        {"turned a quarter clockwise (6)", 6, {40, 60}},
        {"turned a quarter back (8)", 8, {40, 60}},
        {"transposed (5)", 5, {40, 60}},
        {"upright (1)", 1, {60, 40}},
        {"mirrored (2)", 2, {60, 40}},
        {"half a turn (3)", 3, {60, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "t/photo" + std::to_string(c.orientation) + ".jpg";
        serve(path, test::withExifOrientation(stored, c.orientation), "image/jpeg");
        Answers fromNetwork, fromDisk, fromMemory, whole;
        downloader.download(url(path), fromNetwork.completion(), {}, measure);
        waitFor(fromNetwork);
        ASSERT_TRUE(fromNetwork.results[0].succeeded()) << fromNetwork.results[0].error;
        EXPECT_EQ(fromNetwork.results[0].image, nullptr) << "nothing decoded";
        EXPECT_EQ(fromNetwork.results[0].measuredSize, c.points) << "read from the network";
        cache.waitForDiskWritesForTesting();
        downloader.download(url(path), fromDisk.completion(), {}, measure);
        waitFor(fromDisk);
        EXPECT_TRUE(fromDisk.results[0].fromCache);
        EXPECT_EQ(fromDisk.results[0].measuredSize, c.points) << "read from the disk store";
        downloader.download(url(path), whole.completion());
        waitFor(whole);
        ASSERT_NE(whole.results[0].image, nullptr);
        EXPECT_EQ(whole.results[0].image->size(), c.points) << "decoded";
        downloader.download(url(path), fromMemory.completion(), {}, measure);
        waitFor(fromMemory);
        EXPECT_EQ(fromMemory.results[0].measuredSize, c.points) << "the picture in memory";
    }
}

// A GIF of a few bytes with a large screen and `frames` one-pixel frames: each frame costs the
// whole screen once decoded.
std::string screenFillingGif(int side, int frames)
{
    auto le = [](int v) { return std::string {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    std::string gif = "GIF89a" + le(side) + le(side) + std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    for (int i = 0; i < frames; ++i)
        gif += std::string("\x2C", 1) + le(0) + le(0) + le(1) + le(1) + std::string("\x00\x02\x02\x44\x01\x00", 6);
    return gif + ";";
}

// Callers that join one download keep their budgets: a view's budget survives a caller that
// only measures or wants the whole picture joining it, in either order (the cell gets the first
// frame alone, the full-size caller every frame).
TEST_F(ImageDownloaderTest, JoinedCallersKeepAViewsBudget)
{
    const Size cell {200, 200};
    ImageDownloadOptions measure, fitted, whole;
    measure.measureOnly = true;
    fitted.viewPixels = cell;
    struct Case {
        const char* what;
        std::vector<ImageDownloadOptions> callers; // in the order they join
        std::vector<std::size_t> frames;           // the frames each gets
    } cases[] = {
        {"a cell joining a measuring caller", {measure, fitted}, {1, 1}},
        {"a cell joined by a full-size caller", {fitted, whole}, {1, 3}},
        {"a full-size caller joined by a cell", {whole, fitted}, {3, 1}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "j/bomb" + std::to_string(n++) + ".gif";
        serve(path, screenFillingGif(2400, 3), "image/gif"); // 3 frames of 2400 x 2400
        server.setMisbehaviourForTesting("/pic/" + path, Misbehaviour {.delaySeconds = 0.3});
        std::vector<std::optional<ImageDownloadResult>> results(c.callers.size());
        for (std::size_t i = 0; i < c.callers.size(); ++i)
            downloader.download(url(path), [&results, i](const ImageDownloadResult& r) { results[i] = r; }, {}, c.callers[i]);
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return std::ranges::all_of(results, [](auto& r) { return r.has_value(); }); }, 20));
        EXPECT_EQ(server.requestsTo("/pic/" + path).size(), 1u);
        for (std::size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i] && results[i]->image ? results[i]->image->frames().size() : 0u, c.frames[i]) << "caller " << i;
        cache.clearMemory();
    }
}

// A cell pays for what it shows, and never for a header's word: an ordinary animation, small or
// large, arrives as its first frame fitted to the cell (the cell plays the rest from the file)
// and is never kept as the whole picture, which a full-size caller still gets; a header that
// lies gives the failure picture without a canvas made for it. From the network and from the
// cache.
TEST_F(ImageDownloaderTest, ACellShowsTheFirstFrameOfAnOrdinaryGifOverItsBudget)
{
    const double side = 360; // a cell of 120 points at 3x
    ImageDownloadOptions inCell, whole;
    inCell.viewPixels = Size {side, side};
    constexpr std::uint32_t kLeft = 0xFF0000, kRight = 0x0000FF;
    struct Case {
        const char* what;
        std::string bytes;
        bool shown;              // false: the failure picture
        std::size_t wholeFrames; // 0: not asked
    } cases[] = {
        {"a 480 x 480 GIF of 20 frames", test::ordinaryGif(480, 480, kLeft, kRight, 20), true, 20},
        {"a 1920 x 1080 GIF of 30 frames", test::ordinaryGif(1920, 1080, kLeft, kRight, 30), true, 30},
        {"a 3840 x 2160 GIF of 5 frames", test::ordinaryGif(3840, 2160, kLeft, kRight, 5), true, 0},
        {"a few bytes declaring a 6000 x 6000 screen", test::gifDeclaring(6000, 6000, 3), false, 0},
        {"a 6000 x 6000 frame on a screen of one pixel", test::gifDeclaring(1, 1, 2, 6000, 6000), false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "c/clip" + std::to_string(n++) + ".gif";
        const std::string key = ImageCache::keyForUrl(url(path));
        serve(path, c.bytes, "image/gif");
        for (bool again : {false, true}) {
            SCOPED_TRACE(again ? "from the cache" : "from the network");
            const GifFrameReader::Work before = GifFrameReader::work();
            Answers answers;
            downloader.download(url(path), answers.completion(), {}, inCell);
            waitFor(answers);
            ASSERT_EQ(answers.results.size(), 1u) << "no answer to read";
            const ImageDownloadResult& r = answers.results[0];
            if (!c.shown) {
                EXPECT_FALSE(r.succeeded());
                EXPECT_FALSE(r.error.empty());
                // No canvas of the size declared: a screen of one pixel costs a pixel a try.
                EXPECT_LT(GifFrameReader::work().canvasPixels - before.canvasPixels, 16);
                continue;
            }
            ASSERT_TRUE(r.image) << r.error;
            EXPECT_EQ(r.fromCache, again);
            EXPECT_EQ(r.image->frames().size(), 1u);
            // Its size in points stays the file's, however few pixels it keeps.
            const Size declared = *ImageDecoder::declaredPixelSize(c.bytes);
            const double scale = ImageDownloader::scaleForUrl(url(path));
            EXPECT_NEAR(r.image->size().width, declared.width / scale, 1e-6);
            EXPECT_NEAR(r.image->size().height, declared.height / scale, 1e-6);
            EXPECT_TRUE(r.reduced);
            EXPECT_EQ(cache.imageFromMemory(key), nullptr);
            const Bitmap& still = r.image->bitmap();
            EXPECT_EQ(std::min(still.width, still.height), static_cast<int>(side));
            EXPECT_EQ(test::pixelAt(still, still.width / 4, still.height / 2), 0xFFFF0000u);
            EXPECT_EQ(test::pixelAt(still, still.width * 3 / 4, still.height / 2), 0xFF0000FFu);
        }
        if (c.wholeFrames > 0) {
            Answers viewer;
            downloader.download(url(path), viewer.completion(), {}, whole);
            // Every frame at full size: over a second for the 1080p one in a sanitizer build and
            // many times that on a loaded machine. The bound only catches a hang.
            waitFor(viewer, 1, 60);
            ASSERT_EQ(viewer.results.size(), 1u) << "no answer to read";
            ASSERT_TRUE(viewer.results[0].image) << viewer.results[0].error;
            EXPECT_EQ(viewer.results[0].image->frames().size(), c.wholeFrames);
            EXPECT_FALSE(viewer.results[0].reduced);
        }
        cache.clearMemory();
    }
}

// An act's file: the bytes exactly as served, from the network once and then from the disk store
// without a request, no pixel decoded (a GIF's frames are not read); a made picture's key from
// the cache only; what is not a picture, or not at hand, an error; a cancel answers once.
TEST_F(ImageDownloaderTest, FetchesAPicturesFileForAnActWithoutDecodingIt)
{
    const std::string clip = test::ordinaryGif(480, 480, 0xFF0000, 0x0000FF, 40);
    serve("f/clip.gif", clip, "image/gif");
    serve("f/text.gif", "not a picture at all", "image/gif");
    struct Answer {
        std::vector<std::expected<PictureFile, std::string>> got;
        PictureFileCompletion completion()
        {
            return [this](const std::expected<PictureFile, std::string>& file) { got.push_back(file); };
        }
        void wait(std::size_t count = 1)
        {
            EXPECT_TRUE(RunLoop::main().runUntil([&] { return got.size() >= count; }, 10));
            RunLoop::main().runUntil([] { return false; }, 0.1);
            EXPECT_EQ(got.size(), count);
        }
    };
    const GifFrameReader::Work before = GifFrameReader::work();
    for (bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk ? "from the disk store" : "from the network");
        server.clearRequests();
        Answer answer;
        downloader.fetchFile(url("f/clip.gif"), answer.completion());
        answer.wait();
        ASSERT_TRUE(answer.got[0]) << answer.got[0].error();
        EXPECT_EQ(answer.got[0]->data(), clip);
        EXPECT_EQ(answer.got[0]->address, url("f/clip.gif"));
        EXPECT_TRUE(answer.got[0]->isGif());
        EXPECT_EQ(server.requests().empty(), fromDisk);
        if (!fromDisk) {
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return cache.diskHasKey(ImageCache::keyForUrl(url("f/clip.gif"))); }, 10));
        }
    }
    EXPECT_EQ(GifFrameReader::work().canvasPixels, before.canvasPixels) << "no frame decoded";

    const std::string made = png(30, 20);
    std::optional<bool> stored;
    cache.storeImage(nullptr, std::vector<std::uint8_t>(made.begin(), made.end()), "made-key.png", [&](bool ok) { stored = ok; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return stored.has_value(); }, 10));
    struct Case {
        std::string address;
        std::optional<std::string> bytes; // nothing: an error
    } cases[] = {
        {"made-key.png", made},
        {"never-made.png", std::nullopt},
        {url("f/text.gif"), std::nullopt},
        {url("f/missing.gif"), std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Answer answer;
        downloader.fetchFile(c.address, answer.completion());
        answer.wait();
        ASSERT_EQ(answer.got[0].has_value(), c.bytes.has_value()) << (answer.got[0] ? "" : answer.got[0].error());
        if (c.bytes) {
            EXPECT_EQ(answer.got[0]->data(), *c.bytes);
        } else {
            EXPECT_FALSE(answer.got[0].error().empty());
        }
    }

    // Cancelled on the network and on the disk path: one answer each, an error.
    serve("f/other.gif", clip, "image/gif");
    for (const std::string& address : {url("f/other.gif"), url("f/clip.gif")}) {
        SCOPED_TRACE(address);
        Answer answer;
        auto token = downloader.fetchFile(address, answer.completion());
        token->cancel();
        answer.wait();
        ASSERT_FALSE(answer.got[0]);
        EXPECT_EQ(answer.got[0].error(), "cancelled");
    }
}

// A file that arrives but cannot be shown: a view's load answers why it does not show, with
// nothing to act on; a fetch of the file joined to that download (one transfer for both) gets
// the bytes, since the file that arrived is the file whoever could decode it; later loads take it
// from the disk store and fail the same way, never fetching it again, and a fetch reads it there.
TEST_F(ImageDownloaderTest, AFileThatCannotBeShownIsStillItsFileAndIsNeverFetchedAgain)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool forCell; // joined to a cell's load, else to a full one
    };
    const std::string liar = pngClaiming(6000, 6000);
    const std::string cutShort = png(30, 20).substr(0, 40), cutInItsHeader = png(30, 20).substr(0, 20);
    const Case cases[] = {
        {"a header that lies, under a cell's load", liar, true},
        {"a header that lies, under a full load", liar, false},
        {"a file cut short, under a cell's load", cutShort, true},
        {"a file cut short, under a full load", cutShort, false},
        {"a file cut in its header, under a full load", cutInItsHeader, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "f/unshown" + std::to_string(n++) + ".png";
        serve(path, c.bytes);
        ImageDownloadOptions forCell;
        forCell.viewPixels = Size {200, 200};
        const ImageDownloadOptions options = c.forCell ? forCell : ImageDownloadOptions {};
        Answers view;
        std::vector<std::expected<PictureFile, std::string>> fetched;
        auto fetch = [&] {
            fetched.clear();
            downloader.fetchFile(url(path), [&](const std::expected<PictureFile, std::string>& file) { fetched.push_back(file); });
        };
        downloader.download(url(path), view.completion(), {}, options);
        fetch();
        waitFor(view);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !fetched.empty(); }, 10));
        EXPECT_EQ(server.requestsTo("/pic/" + path).size(), 1u) << "one transfer for both";
        EXPECT_FALSE(view.results[0].succeeded());
        EXPECT_FALSE(view.results[0].error.empty());
        EXPECT_TRUE(view.results[0].file().empty()) << "the view has nothing to act on";
        ASSERT_TRUE(fetched[0]) << fetched[0].error();
        EXPECT_EQ(fetched[0]->data(), c.bytes);

        cache.waitForDiskWritesForTesting();
        for (bool fitted : {true, false}) {
            SCOPED_TRACE(fitted ? "a cell's load from the disk store" : "a full load from the disk store");
            Answers again;
            downloader.download(url(path), again.completion(), {}, fitted ? forCell : ImageDownloadOptions {});
            waitFor(again);
            EXPECT_FALSE(again.results[0].succeeded());
            EXPECT_TRUE(again.results[0].fromCache);
            EXPECT_FALSE(again.results[0].error.empty());
            EXPECT_TRUE(again.results[0].file().empty());
        }
        fetch();
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !fetched.empty(); }, 10));
        ASSERT_TRUE(fetched[0]) << fetched[0].error();
        EXPECT_EQ(fetched[0]->data(), c.bytes);
        EXPECT_EQ(server.requestsTo("/pic/" + path).size(), 1u) << "never fetched again";
    }
}

// A PNG in a cell is read row by row at the size the cell shows (1/2, 1/4 or 1/8 of its own; an
// interlaced one from its first passes), so a phone's screenshot shows in a wall cell at a cost of its reduced pixels; its size in points
// stays the file's. A file that lies about its size is still refused, before a row is made.
TEST(ImageDownloaderDecodeTest, APngScreenshotShowsInACellReadAtTheCellsSize)
{
    auto bands = [](int width, int height) { return test::makeBitmap(width, height, [](int, int y) { return y < 800 ? 0xFF2060C0u : 0xFFF0F0F0u; }); };
    auto banded = [&](int width, int height) { return *PngCodec::encode(bands(width, height)); };
    const std::string liar = test::pictureDeclaring(banded(8, 8), 6000, 6000);
    struct Case {
        const char* what;
        std::string bytes;
        double cellPixels;
        int width, height; // 0: refused
    } cases[] = {
        {"a 1170 x 2532 screenshot, a cell of 170 points at 3x", banded(1170, 2532), 510, 293, 633},
        {"the same at 2x", banded(1170, 2532), 340, 293, 633},
        {"a 4096 x 3072 PNG", banded(4096, 3072), 510, 512, 384},
        {"a 4096 x 3072 interlaced PNG", test::interlacedPng(bands(4096, 3072)), 510, 512, 384},
        {"a 300 x 200 PNG, smaller than the cell", banded(300, 200), 510, 300, 200},
        {"126 bytes declaring 6000 x 6000", liar, 510, 0, 0},
    };
    const std::string address = "http://127.0.0.1:1/pic/shot.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodeOptions options = ImageDownloader::shared().decodeOptions(address, Size {c.cellPixels, c.cellPixels});
        auto decoded = ImageDownloader::decodePicture(c.bytes, options, ImageDownloader::shared().decodeLimits());
        if (c.width == 0) {
            EXPECT_FALSE(decoded);
            continue;
        }
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->image->pixelWidth(), c.width);
        EXPECT_EQ(decoded->image->pixelHeight(), c.height);
        const Size declared = *ImageDecoder::declaredPixelSize(c.bytes);
        EXPECT_EQ(decoded->reduced, c.width < declared.width);
        // Within one of its pixels, which stand for several of the file's.
        EXPECT_NEAR(decoded->image->size().width, declared.width / options.scale, declared.width / c.width / options.scale);
        EXPECT_NEAR(decoded->image->size().height, declared.height / options.scale, declared.height / c.height / options.scale);
        const Bitmap& shown = decoded->image->bitmap();
        EXPECT_EQ(test::pixelAt(shown, 0, 0), 0xFF2060C0u);
        EXPECT_EQ(test::pixelAt(shown, shown.width - 1, shown.height - 1), c.height > 200 ? 0xFFF0F0F0u : 0xFF2060C0u);
    }
}

// A JPEG read at a reduced size for a view is said to be reduced, and keeps the file's size in
// points, however thin it is or however its camera turned it: a side of one pixel stays one pixel
// at 1/8, and a turned panorama's longer side read at 1/2 is longer than the file's shorter one.
// Taken for the whole picture, it would be kept for callers of the whole and laid out too small.
TEST(ImageDownloaderDecodeTest, AThinOrTurnedJpegReadReducedIsSaidToBeReduced)
{
    struct Case {
        const char* what;
        std::string bytes;
        double viewWidth, viewHeight;
        double pointWidth, pointHeight; // pixels of the upright picture
    } cases[] = {
        {"1 x 12000 in a 200-pixel cell", test::plainJpeg(1, 12000, 0x3366AA), 200, 200, 1, 12000},
        {"a 4000 x 1000 panorama turned upright, in 1500 x 1500", test::withExifOrientation(test::plainJpeg(4000, 1000, 0x3366AA), 6), 1500, 1500, 1000, 4000},
        {"the same turned the other way", test::withExifOrientation(test::plainJpeg(4000, 1000, 0x3366AA), 8), 1500, 1500, 1000, 4000},
    };
    const std::string address = "http://127.0.0.1:1/pic/thin.jpg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodeOptions options = ImageDownloader::shared().decodeOptions(address, Size {c.viewWidth, c.viewHeight});
        auto decoded = ImageDownloader::decodePicture(c.bytes, options, ImageDownloader::shared().decodeLimits());
        ASSERT_TRUE(decoded) << decoded.error();
        ASSERT_LT(std::max(decoded->image->pixelWidth(), decoded->image->pixelHeight()), static_cast<int>(std::max(c.pointWidth, c.pointHeight)));
        EXPECT_TRUE(decoded->reduced);
        EXPECT_EQ(decoded->image->pixelWidth() < decoded->image->pixelHeight(), c.pointWidth < c.pointHeight) << "upright";
        // The longer side exactly; the other within one of its pixels, which stand for several.
        const double step = c.pointHeight / decoded->image->pixelHeight();
        EXPECT_NEAR(decoded->image->size().height, c.pointHeight / options.scale, 0.01);
        EXPECT_NEAR(decoded->image->size().width, c.pointWidth / options.scale, step / options.scale);
    }
}

// Every worker of the pool held on a decode of its own until released: whatever is asked for
// meanwhile waits its turn, so a test cancels it before it could start.
class PoolHold {
public:
    PoolHold()
    {
        for (unsigned i = 0; i < globalWorkerCount(); ++i) {
            ImageDownloader::dispatchDecode([this] {
                std::unique_lock lock(m_mutex);
                ++m_started;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
            });
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started == globalWorkerCount(); });
    }
    ~PoolHold()
    {
        release();
        waitForGlobalQueueIdle();
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_started = 0;
    bool m_released = false;
};

ImageDownloadOptions forView(double width, double height)
{
    ImageDownloadOptions options;
    options.viewPixels = Size {width, height};
    return options;
}

// A decode asked for by a cell that has gone (its load cancelled) never runs when its turn comes:
// its request ends once, cancelled. Two cells of one address each wait for their own: the one
// left still gets its picture. From the disk store (a cell scrolled back) and from the network
// (a download whose decode is waiting); a download's file is kept on disk even when its decode
// is dropped.
TEST_F(ImageDownloaderTest, ADecodeNobodyWaitsForIsDroppedAndEndsOnce)
{
    const std::string photo = test::plainJpeg(1600, 1200, 0x3366CC);
    serve("g/disk.jpg", photo, "image/jpeg");
    serve("g/net.jpg", photo, "image/jpeg");
    serve("g/shared.jpg", photo, "image/jpeg");
    {
        Answers first;
        downloader.download(url("g/disk.jpg"), first.completion(), {}, forView(200, 150));
        waitFor(first);
        ASSERT_TRUE(first.results[0].succeeded()) << first.results[0].error;
        cache.waitForDiskWritesForTesting();
        cache.clearMemory();
    }

    struct Case {
        const char* what;
        std::string path;
    } cases[] = {{"from the disk store", "g/disk.jpg"}, {"from the network", "g/net.jpg"}, {"one download, two cells", "g/shared.jpg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool shared = c.path == "g/shared.jpg";
        Answers gone, staying;
        long started = 0;
        {
            PoolHold hold;
            started = ImageDownloader::decodesStartedCount();
            const long diskDecodes = ImageCache::diskDecodeCount();
            auto token = downloader.download(url(c.path), gone.completion(), {}, forView(200, 150));
            if (shared)
                downloader.download(url(c.path), staying.completion(), {}, forView(200, 150));
            // A download's decode is asked for once its transfer is over.
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return downloader.activeCount() == 0 && downloader.queuedCount() == 0; }, 10));
            token->cancel();
            EXPECT_EQ(ImageCache::diskDecodeCount(), diskDecodes);
        }
        waitFor(gone);
        EXPECT_TRUE(gone.results[0].cancelled);
        EXPECT_FALSE(gone.results[0].image);
        if (shared) {
            waitFor(staying);
            ASSERT_TRUE(staying.results[0].succeeded()) << staying.results[0].error;
            EXPECT_EQ(staying.results[0].image->pixelWidth(), 200);
            EXPECT_EQ(ImageDownloader::decodesStartedCount(), started + 1);
        } else {
            EXPECT_EQ(ImageDownloader::decodesStartedCount(), started) << "the decode ran for nobody";
        }
        // The file that arrived is kept: the next ask reads it from disk, not the network.
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return cache.diskHasKey(url(c.path)); }, 10));
        cache.waitForDiskWritesForTesting();
        EXPECT_EQ(server.requestsTo("/pic/" + c.path).size(), 1u);
    }
}

// A picture read smaller for a cell is kept in memory for that size: the same cell scrolled back
// shows it with no decode, while a larger view, a caller of the whole picture and a caller that
// measures never get it. Reduced pictures count against the memory bound.
TEST_F(ImageDownloaderTest, AReducedPictureIsKeptForItsSizeAlone)
{
    serve("r/photo.jpg", test::plainJpeg(1600, 1200, 0x884422), "image/jpeg");
    const std::string address = url("r/photo.jpg");
    Answers first;
    downloader.download(address, first.completion(), {}, forView(200, 150));
    waitFor(first);
    ASSERT_TRUE(first.results[0].succeeded()) << first.results[0].error;
    ASSERT_TRUE(first.results[0].reduced);
    const ImagePtr small = first.results[0].image;
    EXPECT_EQ(small->pixelWidth(), 200);
    EXPECT_FALSE(cache.imageFromMemory(ImageCache::keyForUrl(address))) << "never under the whole picture's key";
    EXPECT_EQ(cache.memoryCount(), 1u);
    EXPECT_EQ(cache.memoryCostBytes(), ImageCache::costOf(*small));

    const long decodes = ImageDownloader::decodesStartedCount();
    Answers again;
    downloader.download(address, again.completion(), {}, forView(200, 150));
    waitFor(again);
    EXPECT_EQ(again.results[0].image, small);
    EXPECT_TRUE(again.results[0].reduced);
    EXPECT_TRUE(again.results[0].fromCache);
    EXPECT_EQ(ImageDownloader::decodesStartedCount(), decodes) << "shown from memory";

    Answers larger, measured, whole;
    downloader.download(address, larger.completion(), {}, forView(800, 600));
    waitFor(larger);
    ASSERT_TRUE(larger.results[0].succeeded()) << larger.results[0].error;
    EXPECT_GE(larger.results[0].image->pixelWidth(), 800);
    ImageDownloadOptions measure;
    measure.measureOnly = true;
    downloader.download(address, measured.completion(), {}, measure);
    waitFor(measured);
    ASSERT_TRUE(measured.results[0].measuredSize);
    EXPECT_EQ(measured.results[0].measuredSize->width, 1600 / ImageDownloader::scaleForUrl(address));
    downloader.download(address, whole.completion());
    waitFor(whole);
    ASSERT_TRUE(whole.results[0].succeeded()) << whole.results[0].error;
    EXPECT_EQ(whole.results[0].image->pixelWidth(), 1600);
    EXPECT_FALSE(whole.results[0].reduced);
    EXPECT_EQ(cache.imageFromCache(ImageCache::keyForUrl(address))->pixelWidth(), 1600);

    // Dropping the address from memory drops what was read for its views too.
    cache.removeImageFromMemory(ImageCache::keyForUrl(address));
    EXPECT_EQ(cache.memoryCount(), 0u);
    EXPECT_EQ(cache.memoryCostBytes(), 0u);

    // The bound holds with reduced pictures: six cells' pictures in room for three.
    const std::size_t each = 200 * 150 * 4;
    cache.setMemoryLimitBytes(3 * each + each / 2);
    std::size_t most = 0;
    for (int i = 0; i < 6; ++i) {
        const std::string path = "r/" + std::to_string(i) + ".jpg";
        serve(path, test::plainJpeg(1600, 1200, 0x112233u * static_cast<std::uint32_t>(i + 1)), "image/jpeg");
        Answers cell;
        downloader.download(url(path), cell.completion(), {}, forView(200, 150));
        waitFor(cell);
        ASSERT_TRUE(cell.results[0].reduced);
        most = std::max(most, cache.memoryCostBytes());
    }
    EXPECT_LE(most, cache.memoryLimitBytes());
    EXPECT_EQ(cache.memoryCount(), 3u);
    EXPECT_EQ(cache.memoryCostBytes(), 3 * each);
    EXPECT_TRUE(cache.pictureFromMemory(ImageCache::keyForUrl(url("r/5.jpg")), Size {200, 150}).reduced);
    EXPECT_FALSE(cache.pictureFromMemory(ImageCache::keyForUrl(url("r/0.jpg")), Size {200, 150}).image) << "the oldest went first";
}

// A camera photo read reduced for a cell keeps what covers the cell's pixel box and no more: the
// decoder's 1/8 step of an 8000 x 6000 photo (1000 x 750) is scaled down before it is shown or
// kept, whether it came from the network or the disk store; a step already short of the box is
// never made larger. The same box is then served from memory, another box reads its own, and a
// caller of the whole picture still gets the whole picture.
TEST_F(ImageDownloaderTest, AReducedPictureIsScaledDownToCoverItsView)
{
    struct Case {
        const char* what;
        int photoWidth, photoHeight;
        double viewWidth, viewHeight;
        int width, height;
        bool askWhole; // within the whole picture's limits and quick enough to decode whole
    } cases[] = {
        {"6000 x 4000 in a 416 square", 6000, 4000, 416, 416, 624, 416, false},
        {"6000 x 4000 in 300 x 200", 6000, 4000, 300, 200, 300, 200, false},
        {"8000 x 6000 in a 416 square", 8000, 6000, 416, 416, 555, 416, false},
        {"8000 x 6000 in 300 x 200", 8000, 6000, 300, 200, 300, 225, false},
        {"4000 x 3000 in 300 x 200", 4000, 3000, 300, 200, 300, 225, true},
        {"4000 x 3000 in a 416 square: its 1/8 step, 500 x 375, never made larger", 4000, 3000, 416, 416, 500, 375, true},
        {"a 640 x 480 photo in 300 x 200, read at 1/2", 640, 480, 300, 200, 300, 225, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "cover/" + std::to_string(n++) + ".jpg";
        serve(path, test::plainJpeg(c.photoWidth, c.photoHeight, 0x3366AA), "image/jpeg");
        const std::string address = url(path);
        const std::string key = ImageCache::keyForUrl(address);
        const double scale = ImageDownloader::scaleForUrl(address);
        auto expectCovering = [&](const ImageDownloadResult& result) {
            ASSERT_TRUE(result.succeeded()) << result.error;
            EXPECT_TRUE(result.reduced);
            EXPECT_EQ(result.image->pixelWidth(), c.width);
            EXPECT_EQ(result.image->pixelHeight(), c.height);
            // Its size in points stays the photo's.
            EXPECT_NEAR(result.image->size().width, c.photoWidth / scale, 0.01);
            EXPECT_NEAR(result.image->size().height, c.photoHeight / scale, c.photoHeight / scale / c.height);
            EXPECT_EQ(test::pixelAt(result.image->bitmap(), c.width / 2, c.height / 2) & 0xFF000000u, 0xFF000000u);
        };
        Answers fetched;
        downloader.download(address, fetched.completion(), {}, forView(c.viewWidth, c.viewHeight));
        waitFor(fetched);
        expectCovering(fetched.results[0]);
        EXPECT_EQ(cache.memoryCostBytes(), ImageCache::costOf(*fetched.results[0].image)) << "memory keeps the covering picture alone";

        const long decodes = ImageDownloader::decodesStartedCount();
        Answers again;
        downloader.download(address, again.completion(), {}, forView(c.viewWidth, c.viewHeight));
        waitFor(again);
        expectCovering(again.results[0]);
        EXPECT_TRUE(again.results[0].fromCache);
        EXPECT_EQ(ImageDownloader::decodesStartedCount(), decodes) << "the same box is shown from memory";
        EXPECT_FALSE(cache.pictureFromMemory(key, Size {c.viewWidth + 40, c.viewHeight}).image) << "another box is not served this one";

        // Read again from the disk store, the same.
        cache.removeImageFromMemory(key);
        Answers fromDisk;
        downloader.download(address, fromDisk.completion(), {}, forView(c.viewWidth, c.viewHeight));
        waitFor(fromDisk);
        expectCovering(fromDisk.results[0]);
        EXPECT_GT(ImageDownloader::decodesStartedCount(), decodes);

        if (c.askWhole) {
            Answers whole;
            downloader.download(address, whole.completion());
            waitFor(whole);
            ASSERT_TRUE(whole.results[0].succeeded()) << whole.results[0].error;
            EXPECT_FALSE(whole.results[0].reduced);
            EXPECT_EQ(whole.results[0].image->pixelWidth(), c.photoWidth);
            EXPECT_EQ(whole.results[0].image->pixelHeight(), c.photoHeight);
        }
        cache.clearMemory();
    }
}

// Views of different shapes that ask for one address together share one picture, covering the
// widest and the tallest of them; each is shown it again from memory when it asks once more (a
// cell scrolled back), though the box they cover together is neither's.
TEST_F(ImageDownloaderTest, ViewsSharingADownloadEachFindItsPictureInMemory)
{
    serve("share/photo.jpg", test::plainJpeg(8000, 6000, 0x3366AA), "image/jpeg");
    const std::string address = url("share/photo.jpg");
    const std::string key = ImageCache::keyForUrl(address);
    const Size wide {400, 300}, tall {300, 400};
    Answers both;
    downloader.download(address, both.completion(), {}, forView(wide.width, wide.height));
    downloader.download(address, both.completion(), {}, forView(tall.width, tall.height));
    waitFor(both, 2);
    EXPECT_EQ(server.requestsTo("/pic/share/photo.jpg").size(), 1u) << "one download";
    ASSERT_TRUE(both.results[0].succeeded()) << both.results[0].error;
    const ImagePtr shared = both.results[0].image;
    EXPECT_EQ(both.results[1].image, shared);
    EXPECT_GE(shared->pixelWidth(), 400);
    EXPECT_GE(shared->pixelHeight(), 400) << "covers both views";
    for (const Size& view : {wide, tall}) {
        SCOPED_TRACE(view.width > view.height ? "the wide view" : "the tall view");
        EXPECT_EQ(cache.pictureFromMemory(key, view).image, shared);
        const long decodes = ImageDownloader::decodesStartedCount();
        Answers again;
        downloader.download(address, again.completion(), {}, forView(view.width, view.height));
        waitFor(again);
        ASSERT_TRUE(again.results[0].succeeded()) << again.results[0].error;
        EXPECT_EQ(again.results[0].image, shared);
        EXPECT_EQ(ImageDownloader::decodesStartedCount(), decodes) << "shown from memory, not decoded again";
    }
}

// A view asking for an address whose decode is under way for a smaller view (the viewer opened
// on a cell whose picture is being read) is not handed that smaller picture: it gets one that
// covers its own box, and the smaller view keeps its own.
TEST_F(ImageDownloaderTest, ALargerViewAskingDuringASmallerOnesDecodeGetsAPictureCoveringIt)
{
    serve("late/photo.jpg", test::plainJpeg(4000, 3000, 0x3366AA), "image/jpeg");
    const std::string address = url("late/photo.jpg");
    Answers small, large;
    {
        PoolHold hold;
        downloader.download(address, small.completion(), {}, forView(200, 150));
        // The small view's decode is asked for once its transfer is over; it waits for a worker.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return downloader.activeCount() == 0 && downloader.queuedCount() == 0; }, 10));
        downloader.download(address, large.completion(), {}, forView(400, 300));
    }
    waitFor(small);
    waitFor(large);
    for (const auto& [answers, width, height] : {std::tuple {&small, 200, 150}, std::tuple {&large, 400, 300}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const ImageDownloadResult& result = answers->results[0];
        ASSERT_TRUE(result.succeeded()) << result.error;
        EXPECT_EQ(result.image->pixelWidth(), width);
        EXPECT_EQ(result.image->pixelHeight(), height);
        EXPECT_NEAR(result.image->size().width, 4000 / ImageDownloader::scaleForUrl(address), 0.01);
    }
}

// A progressive JPEG's decode asks between its passes whether anyone still waits, and stops at
// the first pass nobody waits for, with nothing made; asked every time, it reads the whole file.
TEST(ImageDownloaderDecodeTest, AProgressiveDecodeStopsBetweenItsPasses)
{
    const std::string photo = test::progressiveJpeg(test::makeBitmap(640, 480, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 7 ^ y * 3); }));
    const std::string address = "http://127.0.0.1:1/pic/progressive.jpg";
    for (const std::optional<Size> view : {std::optional<Size>(), std::optional<Size>(Size {160, 120})}) {
        SCOPED_TRACE(view ? "for a cell" : "whole");
        DecodeOptions options = ImageDownloader::shared().decodeOptions(address, view);
        int asked = 0;
        options.abandoned = [&] { return ++asked > 2; }; // before it starts, and as its first pass begins
        auto stopped = ImageDownloader::decodePicture(photo, options, ImageDownloader::shared().decodeLimits());
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error(), abandonedDecodeError);
        EXPECT_EQ(asked, 4) << "stopped as its second pass began (and asked once more why it failed)";

        asked = 0;
        options.abandoned = [&] { return ++asked < 0; };
        auto read = ImageDownloader::decodePicture(photo, options, ImageDownloader::shared().decodeLimits());
        ASSERT_TRUE(read) << read.error();
        EXPECT_GE(asked, 10) << "every pass asked";
    }
}

// A view's own read of the disk store goes with its load: a cell given another address before
// the first was read (a reused cell) never decodes the first, and shows the second.
TEST_F(ImageDownloaderTest, AViewShowingAnotherPictureDropsTheReadItNoLongerWaitsFor)
{
    for (const char* path : {"v/first.jpg", "v/second.jpg"}) {
        serve(path, test::plainJpeg(1600, 1200, 0x224466), "image/jpeg");
        Answers stored;
        downloader.download(url(path), stored.completion());
        waitFor(stored);
    }
    cache.waitForDiskWritesForTesting();
    cache.clearMemory();
    auto view = std::make_shared<ImageView>(Rect {0, 0, 100, 75});
    view->setDecodesForItsSize(true);
    const ImagePtr placeholder = Image::make(test::makeBitmap(2, 2, [](int, int) { return 0xFF808080u; }));
    std::vector<std::string> heard;
    const long decodes = ImageDownloader::decodesStartedCount(), diskDecodes = ImageCache::diskDecodeCount();
    {
        PoolHold hold;
        view->setImageWithUrl(url("v/first.jpg"), placeholder, [&](const ImageDownloadResult& r) { heard.push_back(r.url); });
        view->setImageWithUrl(url("v/second.jpg"), placeholder, [&](const ImageDownloadResult& r) { heard.push_back(r.url); });
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return view->image() != placeholder; }, 10));
    waitForGlobalQueueIdle();
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(heard, std::vector<std::string> {url("v/second.jpg")});
    EXPECT_EQ(ImageDownloader::decodesStartedCount(), decodes + 1);
    EXPECT_EQ(ImageCache::diskDecodeCount(), diskDecodes + 1);
    EXPECT_LT(view->image()->pixelWidth(), 1600);
}

} // namespace
