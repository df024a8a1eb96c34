/*
 * Drives the shared HTTP client against local servers and compares both ends: what the completion
 * hands back and what the server recorded. The fixture supplies a sample server, and most tests
 * pass a request through its blocking helper, which turns the main run loop until the completion
 * has run. Tests that need the task handle, or several exchanges at once, start them directly and
 * turn the loop themselves. Completions arrive on the main thread, so a test that waited without
 * running the loop would never see one. Server behaviour for a path has to be set before the
 * exchange that should meet it.
 */
#include "Kit/Core/RunLoop.h"
#include "Kit/Net/HttpClient.h"
#include "Server/SampleServer.h"
#include "Support/HostileServer.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;
using mirel::server::Misbehaviour;
using mirel::server::SampleServer;
using test::HostileReply;
using test::HostileRequest;
using test::HostileServer;

namespace {

// GoogleTest builds a new fixture for each test, so recorded requests and misbehaviours do not
// carry over from one test to the next, while the client is the shared instance throughout.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Recording is switched on before the server starts, so no request can slip in unrecorded.
        // A fatal failure in SetUp makes GoogleTest skip the test body.
        server.recordRequests();
        ASSERT_GT(server.start(0), 0);
    }

    // Runs one exchange to its end and checks that it ended in exactly one completion, on the
    // main thread.
    HttpResponse exchange(HttpRequest request, double waitSeconds = 10)
    {
        // The request parameter is taken by value and moved on from here, so a caller's own object
        // stays intact and can be altered and sent again.
        int calls = 0;
        bool onMain = false;
        HttpResponse result;
        HttpClient::shared().start(std::move(request), [&](const HttpResponse& r) {
            ++calls;
            onMain = RunLoop::main().isMainThread();
            result = r;
        });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return calls > 0; }, waitSeconds));
        // The predicate is never true, so the loop runs for the full 0.05 s. A wrongly repeated
        // completion gets the chance to arrive and raise the count to 2; checking straight after
        // the first wait would miss it.
        RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMain);
        return result;
    }

    // The base address already ends in a slash, so paths are given without a leading one: "health"
    // becomes "/health" on the server. Misbehaviours, in contrast, are registered with the slash.
    std::string url(const std::string& path) { return server.baseUrl() + path; }

    // Declared before the server, so the temporary home is set up first and outlives it on
    // teardown.
    test::TemporaryHome home;
    SampleServer server;
};

TEST_F(HttpClientTest, SendsPathsAsWrittenAndReadsTheReply)
{
    HttpRequest request;
    // The doubled slash and the ".." are bait: a client that normalised the path would send
    // "/api//theme/x", and the recorded path would no longer match.
    request.url = url("api//theme/plaza/../x?a=1&b=%20");
    request.headers = {{"ticket", "T1"}};
    auto response = exchange(request);
    // Success means that a reply was received, whatever its status; a 404 still counts.
    ASSERT_TRUE(response.succeeded()) << response.errorText;
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.effectiveUrl, request.url);

    auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].path, "/api//theme/plaza/../x");
    EXPECT_EQ(recorded[0].query, "a=1&b=%20");
    EXPECT_EQ(recorded[0].header("ticket"), "T1");
    // nullopt means the header was absent altogether, not sent with an empty value.
    EXPECT_EQ(recorded[0].header("User-Agent"), std::nullopt);
    EXPECT_EQ(recorded[0].header("Expect"), std::nullopt);

    request.url = url("health");
    response = exchange(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"rt":1})");
    EXPECT_EQ(response.mimeType(), "application/json");
    EXPECT_FALSE(response.header("Content-Type").empty());
}

TEST_F(HttpClientTest, EncodesFormsAndMultipartBodies)
{
    HttpRequest form;
    form.url = url("api/sign_in");
    form.method = "PUT";
    form.setFormBody({{"device_id", "a b&c=中"}, {"tp", "1"}});
    exchange(form);
    auto put = server.requests().back();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.contentType, "application/x-www-form-urlencoded");
    // The space becomes %20 rather than a plus, "&" and "=" inside the value become %26 and %3D,
    // and the one Chinese character becomes its three UTF-8 bytes. Only the separators between
    // pairs stay bare.
    EXPECT_EQ(put.body, "device_id=a%20b%26c%3D%E4%B8%AD&tp=1");

    // Binary data with line breaks and boundary-like text must arrive byte for byte.
    std::string binary("\x89PNG\r\n\x1a\n\0\r\n--Boundary+\r\n", 22);
    HttpRequest multipart;
    multipart.url = url("storage/mobile/image/upload");
    multipart.method = "POST";
    // Two parts share the name "image", one a plain field and one a file, so the server must see
    // both, in order, and a file name only on the second. The data was built with an explicit
    // length because it holds a zero byte after its first eight, where a C string would end.
    multipart.setMultipartBody({HttpPart::field("image", binary), HttpPart::field("tp", "1"),
        HttpPart::file("image", binary, "upload.png", "multipart/form-data")});
    exchange(multipart);
    auto post = server.requests().back();
    EXPECT_TRUE(post.contentType.starts_with("multipart/form-data; boundary="));
    auto images = post.partsNamed("image");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].content, binary);
    EXPECT_EQ(images[0].fileName, "");
    EXPECT_EQ(images[1].content, binary);
    EXPECT_EQ(images[1].fileName, "upload.png");
    EXPECT_EQ(images[1].contentType, "multipart/form-data");
    ASSERT_EQ(post.partsNamed("tp").size(), 1u);

    EXPECT_EQ(formUrlEncode({{"k", "~-._!*'()"}}), "k=~-._%21%2A%27%28%29");
    // A raw quote or line break in a part's name would end the quoted name or the header line
    // early, so they go out as %22, %0D and %0A. Passing the boundary in makes the whole output
    // predictable.
    auto body = encodeMultipart({HttpPart::field("a\"b\r\n", "v")}, "XX");
    EXPECT_EQ(body, "--XX\r\nContent-Disposition: form-data; name=\"a%22b%0D%0A\"\r\n\r\nv\r\n--XX--\r\n");
}

// A started exchange's body is the exchange's alone: the task, which its completion lets go on
// the main thread, keeps no copy of a photo's bytes (freeing megabytes there, and holding them
// twice while they go out). What the server gets is unchanged.
TEST_F(HttpClientTest, AStartedTaskKeepsNoCopyOfItsBody)
{
    const std::string photo(1 << 20, '\x5a');
    for (bool multipart : {true, false}) {
        SCOPED_TRACE(multipart ? "multipart" : "raw");
        HttpRequest request;
        request.url = url("storage/mobile/image/upload");
        request.method = "POST";
        if (multipart)
            request.setMultipartBody({HttpPart::field("tp", "1"), HttpPart::file("image", photo, "upload.png", "multipart/form-data")});
        else
            request.setRawBody(photo, "application/octet-stream");
        bool done = false;
        // Started directly because the returned task is what gets inspected. The request is moved
        // in, so this function holds no request of its own to compare with; the photo string
        // remains as the reference.
        auto task = HttpClient::shared().start(std::move(request), [&](const HttpResponse&) { done = true; });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 10));
        EXPECT_TRUE(task->request().body.empty());
        for (const auto& part : task->request().parts)
            EXPECT_TRUE(part.data.empty()) << part.name;
        EXPECT_EQ(task->request().parts.size(), multipart ? 2u : 0u); // the names stay

        // The last recorded request belongs to this pass, since the completion has already been
        // waited for.
        auto recorded = server.requests().back();
        if (multipart) {
            auto images = recorded.partsNamed("image");
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(images[0].content, photo);
            ASSERT_EQ(recorded.partsNamed("tp").size(), 1u);
            EXPECT_EQ(recorded.partsNamed("tp")[0].content, "1");
        } else {
            EXPECT_EQ(recorded.body, photo);
        }
    }
}

TEST_F(HttpClientTest, EveryFailureEndsInOneCompletion)
{
    // One row per way to fail. The time-outs of 0.5 s and 5 s lie below the helper's 10 s wait, so
    // the client has to give up by itself before the helper does. The 30 s delay cannot end first,
    // and 300000 bytes against a cap of 100000 must trip the size limit.
    struct Case {
        const char* name;
        Misbehaviour misbehaviour;
        double timeout;
        std::size_t cap;
        int expectedError;
    } cases[] = {
        {"never answers", Misbehaviour{.delaySeconds = 30}, 0.5, 1 << 20, HttpErrorCode::TimedOut},
        {"drops the connection", Misbehaviour{.dropConnection = true}, 5, 1 << 20, HttpErrorCode::PartialReply},
        {"replies too much", Misbehaviour{.body = std::string(300000, 'x')}, 5, 100000, HttpErrorCode::ReplyTooLarge},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setMisbehaviourForTesting("/api/x", c.misbehaviour);
        HttpRequest request;
        request.url = url("api/x");
        request.timeoutSeconds = c.timeout;
        request.maxReplyBytes = c.cap;
        auto response = exchange(request);
        EXPECT_EQ(response.errorCode, c.expectedError) << response.errorText;
        EXPECT_FALSE(response.errorText.empty());
        // Bytes that came in before the failure are not handed out as if they were a reply.
        EXPECT_TRUE(response.body.empty());
    }

    // A size the server announces is refused as well; so is a body streamed without one.
    HttpRequest big;
    big.url = url("api/x");
    big.maxReplyBytes = 1000;
    server.setMisbehaviourForTesting("/api/x", Misbehaviour{.body = std::string(5000, 'y')});
    EXPECT_EQ(exchange(big).errorCode, HttpErrorCode::ReplyTooLarge);

    HttpRequest refused;
    refused.url = "http://127.0.0.1:1/nothing";
    EXPECT_EQ(exchange(refused).errorCode, HttpErrorCode::CouldNotConnect);

    HttpRequest unsupported;
    // No particular error code is required here, only that a non-HTTP scheme fails and that no
    // file content comes back.
    unsupported.url = "file:///etc/passwd";
    auto response = exchange(unsupported);
    EXPECT_FALSE(response.succeeded());
    EXPECT_TRUE(response.body.empty());
}

TEST_F(HttpClientTest, RefusesHeaderInjectionWithoutSending)
{
    HttpRequest request;
    request.url = url("api/user/");
    // Sent as written, the line break would end the ticket header and start a second one, X-Admin.
    // The next case fails on the name instead, since a header name may not contain a space.
    request.headers = {{"ticket", "abc\r\nX-Admin: 1"}};
    EXPECT_EQ(exchange(request).errorCode, HttpErrorCode::InvalidRequest);
    request.headers = {{"bad name", "v"}};
    EXPECT_EQ(exchange(request).errorCode, HttpErrorCode::InvalidRequest);
    // An empty record shows that both requests were turned down before anything reached the
    // server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, CancelledExchangeCompletesOnceAsCancelled)
{
    server.setMisbehaviourForTesting("/api/slow", Misbehaviour{.delaySeconds = 30});
    HttpRequest request;
    request.url = url("api/slow");
    int calls = 0;
    HttpResponse result;
    auto task = HttpClient::shared().start(request, [&](const HttpResponse& r) {
        ++calls;
        result = r;
    });
    // Waits until the server has the request, so the cancel hits an exchange in flight rather than
    // one not yet sent. The 30 s delay outlasts the waits here, leaving the cancel as the cause of
    // the completion.
    RunLoop::main().runUntil([&] { return !server.requests().empty(); }, 5);
    task->cancel();
    // Cancelling again must not add a second completion; the count of 1 below checks that.
    task->cancel();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return calls > 0; }, 5));
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result.errorCode, HttpErrorCode::Cancelled);
    EXPECT_TRUE(task->isFinished());
}

TEST_F(HttpClientTest, RunsManyExchangesAtOnce)
{
    server.setMisbehaviourForTesting("/health", Misbehaviour{.delaySeconds = 0.2});
    // Plain integers are enough because the completions run on the main thread, the one that waits
    // on them. None can run before the loop turns, so all 20 exchanges are started first.
    int done = 0;
    int offMain = 0;
    for (int i = 0; i < 20; ++i) {
        HttpRequest request;
        request.url = url("health");
        HttpClient::shared().start(request, [&](const HttpResponse& r) {
            // Adds 1 only for a status of 200, so a single bad reply leaves the count short of 20
            // and the wait below fails.
            done += r.status == 200;
            offMain += !RunLoop::main().isMainThread();
        });
    }
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done == 20; }, 10));
    EXPECT_EQ(offMain, 0);
    // The worker counts an exchange out just after queueing its completion.
    EXPECT_TRUE(RunLoop::main().runUntil([] { return HttpClient::shared().activeCount() == 0; }, 5));
}

// A redirect to another scheme, host or port is not followed: the request's headers and body
// never reach the other server, and the redirect itself is the answer. One to the same origin
// is followed as before, and a request that allows it may go anywhere.
TEST_F(HttpClientTest, RedirectsLeaveTheOriginOnlyWhenAllowed)
{
    HostileServer elsewhere([](const HostileRequest&) { return HostileReply::json(R"({"rt":1,"t":"THEIRS"})"); });
    ASSERT_GT(elsewhere.start(), 0);
    const std::string other = elsewhere.baseUrl();
    // The origin's handler captures target and status by reference and reads them on each request,
    // so setting them before an exchange chooses the redirect it meets.
    std::string target;
    int status = 302;
    HostileServer origin([&](const HostileRequest& r) {
        // The landing path is the one that is not redirected; without it a followed redirect would
        // loop.
        if (r.path == "/landing")
            return HostileReply::json(R"({"rt":1})");
        return HostileReply::redirect(status, target);
    });
    ASSERT_GT(origin.start(), 0);
    const std::string port = std::to_string(elsewhere.port());

    // Each row leaves the origin in some way. The https row keeps the origin's own address and
    // port, so the scheme alone differs there; the row without a scheme inherits it and differs by
    // port.
    struct Case {
        const char* name;
        std::string location;
        int status;
        const char* method;
    } cases[] = {
        {"302 to another port", other + "api/user/", 302, "GET"},
        {"307 re-posting to another port", other + "api/sign_in", 307, "POST"},
        {"301 without a scheme", "//127.0.0.1:" + port + "/x", 301, "GET"},
        {"308 to another host name", "http://localhost:" + port + "/x", 308, "POST"},
        {"303 to another scheme", "https://127.0.0.1:" + std::to_string(origin.port()) + "/x", 303, "GET"},
        {"302 to a scheme that is not HTTP", "ftp://127.0.0.1:" + port + "/x", 302, "GET"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        target = c.location;
        status = c.status;
        HttpRequest request;
        request.url = origin.baseUrl() + "api/x";
        request.method = c.method;
        request.headers = {{"ticket", "SECRET-TICKET"}, {"secret-key", "K"}};
        if (request.method == "POST")
            request.setFormBody({{"device_id", "DEVICE"}, {"tp", "1"}});
        auto response = exchange(request);
        // A redirect that is not followed is a successful exchange, not an error: the caller gets
        // the 3xx status and the Location header as sent.
        ASSERT_TRUE(response.succeeded()) << response.errorText;
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.header("Location"), c.location);
        EXPECT_TRUE(response.body.empty());
        EXPECT_TRUE(elsewhere.requests().empty()) << "nothing went to the other server";
    }

    // The same origin, written differently: followed, headers and body along.
    for (std::string location : {std::string("/landing"), "HTTP://127.0.0.1:" + std::to_string(origin.port()) + "/landing"}) {
        SCOPED_TRACE(location);
        target = location;
        // A 307 requires the method and body to be repeated, so the form must turn up again at the
        // landing path.
        status = 307;
        HttpRequest request;
        request.url = origin.baseUrl() + "api/x";
        request.method = "POST";
        request.headers = {{"ticket", "SECRET-TICKET"}};
        request.setFormBody({{"device_id", "DEVICE"}});
        auto response = exchange(request);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, R"({"rt":1})");
        auto seen = origin.requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().path, "/landing");
        EXPECT_EQ(seen.back().header("ticket"), "SECRET-TICKET");
        EXPECT_EQ(seen.back().body, "device_id=DEVICE");
    }

    // A request that may go anywhere (a picture on another host) follows.
    target = other + "pic/1.png";
    status = 302;
    HttpRequest picture;
    picture.url = origin.baseUrl() + "pic";
    picture.followsRedirectsToOtherOrigins = true;
    auto response = exchange(picture);
    EXPECT_EQ(response.status, 200);
    // The count covers the whole test, so exactly one also confirms that no earlier case reached
    // this server.
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_EQ(elsewhere.requests()[0].path, "/pic/1.png");
}

// The time-out counts time without progress, never the whole exchange: a reply that keeps
// coming finishes however long it takes, one that stops coming fails once it has been still
// for the time-out.
TEST_F(HttpClientTest, TheTimeOutCountsOnlyTimeWithoutProgress)
{
    const std::string body(3000, 'x');
    HostileReply reply = HostileReply::json(body);
    // Captured by reference and copied on return, so changing the pieces and interval between
    // exchanges alters the next reply.
    HostileServer slow([&](const HostileRequest&) { return reply; });
    ASSERT_GT(slow.start(), 0);
    HttpRequest request;
    request.url = slow.baseUrl() + "big.gif";
    request.timeoutSeconds = 1;

    // 30 pieces, 0.1 s apart: three times the time-out in all, never still for long.
    reply.pieces = 30;
    reply.pieceInterval = 0.1;
    // Each piece is about 100 bytes and the whole takes roughly 3 s, within the helper's 10 s
    // wait. A limit on the total time would cut it off after 1 s.
    auto moving = exchange(request);
    ASSERT_TRUE(moving.succeeded()) << moving.errorText;
    EXPECT_EQ(moving.body, body);

    // Half, then nothing.
    reply.pieces = 2;
    reply.pieceInterval = 30;
    // About 1500 bytes arrive, then silence for 30 s. The 15 s wait ends before the second piece
    // is due, so only the client's 1 s time-out can complete this exchange in time.
    auto stalled = exchange(request, 15);
    EXPECT_EQ(stalled.errorCode, HttpErrorCode::TimedOut) << stalled.errorText;
    EXPECT_TRUE(stalled.body.empty());
}

} // namespace
