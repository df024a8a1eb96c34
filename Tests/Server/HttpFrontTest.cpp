/*
 * Tests the HTTP front door over real loopback sockets: request framing, size and time limits,
 * refusals, pipelining, byte ranges, request recording and shutdown. A test starts a server on
 * port 0, sends hand-written bytes through RawConnection or ordinary requests through httplib's
 * client, then checks the status, the decoded refusal message and what the server recorded. The
 * helpers at the top turn raw reply text into those values. The recorder is the second witness: an
 * empty record shows that a refused request got no further, and a filled one shows what its route
 * was given. Tests that need tight limits build their own server, because limits are passed to its
 * constructor.
 */
#include "Kit/Core/Json.h"
#include "Server/HttpFront.h"
#include "Server/PictureArt.h"
#include "Server/RequestFraming.h"
#include "Server/SampleServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace mirel::server;
using Clock = std::chrono::steady_clock;

namespace {

// A raw connection, for what a well-behaved client library would never send.
class RawConnection {
public:
    // `from` is the local address to connect from (another loopback address is another client).
    explicit RawConnection(int port, const char* from = nullptr)
    {
        // If binding or connecting fails, the descriptor is closed and m_fd goes back to -1. The
        // constructor does not throw, so callers ask connected() before they rely on the
        // connection.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from) {
            // The port stays 0 from the zero initialisation, so the kernel picks a free one and
            // only the source address is fixed. This has to happen before connect, which would
            // otherwise choose the address itself.
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }
    // True only when the kernel took every byte in one call. MSG_NOSIGNAL turns a write to a
    // connection the server has already closed into a plain failure, where SIGPIPE would end the
    // whole test program.
    bool send(const std::string& bytes) { return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }

    // Reads until the server hangs up, `needle` has arrived, or the time is up.
    std::string read(double seconds, const std::string& needle = "")
    {
        // With an empty needle the loop ends only on a hang-up or at the deadline, so a reply on a
        // kept-alive connection costs the full time. Pass a needle, such as "}" for a flat JSON
        // body, to return as soon as it is there.
        std::string out;
        auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            // Waiting in 50 ms slices lets the loop look at the deadline again, so a call overruns
            // by about one slice at most. A time-out and an interrupted poll are both simply tried
            // again.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buffer[65536];
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // An orderly close (0) and an error such as a reset (-1) both count as the server
            // hanging up.
            if (n <= 0) {
                m_closed = true;
                break;
            }
            out.append(buffer, static_cast<size_t>(n));
            // The search covers everything gathered so far, since the needle may be split between
            // two receives.
            if (!needle.empty() && out.find(needle) != std::string::npos)
                break;
        }
        return out;
    }
    bool closedByServer() const { return m_closed; }

private:
    // The object owns this descriptor and the destructor closes it. A copy would share the number
    // and close it twice, which is why the tests keep groups of connections behind unique_ptr.
    int m_fd = -1;
    // Set only while read() is running, so closedByServer() tells what the last reads saw and not
    // the state of the socket now.
    bool m_closed = false;
};

int statusOf(const std::string& reply)
{
    // "HTTP/1.1 " is 9 characters and the code 3 more, so 12 is the shortest reply with a whole
    // status. "HTTP/1.1 404 Not Found" gives 404; an empty or cut-off reply gives -1.
    if (!reply.starts_with("HTTP/1.1 ") || reply.size() < 12)
        return -1;
    return std::stoi(reply.substr(9, 3));
}

// The message of a refusal in the app's envelope (JSON, "rt" 0), or "" when the reply is not one.
std::string refusalMessage(const std::string& reply)
{
    const auto bodyAt = reply.find("\r\n\r\n");
    if (bodyAt == std::string::npos || reply.substr(0, bodyAt).find("Content-Type: application/json") == std::string::npos)
        return "";
    // The body starts 4 bytes past the blank line's position. A missing "rt" reads as -1, so an
    // object without that field is not mistaken for a refusal, and neither is a success with "rt"
    // 1.
    auto parsed = kit::parseJson(reply.substr(bodyAt + 4));
    if (!parsed || !parsed->is_object() || parsed->value("rt", -1) != 0)
        return "";
    return parsed->value("message", "");
}

// Every status line in a stream of replies.
std::vector<int> statusesOf(const std::string& replies)
{
    std::vector<int> out;
    // Looks for the marker anywhere in the text instead of parsing lengths, so it also finds a
    // reply that follows straight after another's body. It relies on no body containing "HTTP/1.1
    // ".
    for (std::size_t at = replies.find("HTTP/1.1 "); at != std::string::npos; at = replies.find("HTTP/1.1 ", at + 1))
        out.push_back(std::stoi(replies.substr(at + 9, 3)));
    return out;
}

// Gives each test a fresh server with default limits and its own record, so nothing one test sends
// shows up in another.
class HttpFrontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Recording is off by default and is turned on before the server starts, so the first
        // request is already kept. Port 0 lets the system choose a free port, and server.port()
        // gives it to the clients.
        server.recordRequests();
        ASSERT_GT(server.start(0), 0);
    }

    SampleServer server;
};

// Sends requests whose length, header lines or version could be read in more than one way, plus
// some that are over a limit. Each must get its exact status, a closing connection and a readable
// message. Closing matters because, once the framing is in doubt, the bytes that follow cannot be
// told apart from a next request.
TEST_F(HttpFrontTest, FramingThatReadersCouldDisagreeOnIsRefused)
{
    const std::string post = "POST /api/sign_in HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"two equal lengths", post + "Content-Length: 11\r\nContent-Length: 11\r\n\r\ndevice_id=a", 400},
        {"two different lengths", post + "Content-Length: 11\r\nContent-Length: 3\r\n\r\ndevice_id=a", 400},
        {"length with chunked", post + "Content-Length: 11\r\nTransfer-Encoding: chunked\r\n\r\nb\r\ndevice_id=a\r\n0\r\n\r\n", 400},
        {"chunked with length", post + "Transfer-Encoding: chunked\r\nContent-Length: 11\r\n\r\nb\r\ndevice_id=a\r\n0\r\n\r\n", 400},
        {"length not a number", post + "Content-Length: eleven\r\n\r\ndevice_id=a", 400},
        {"negative length", post + "Content-Length: -11\r\n\r\ndevice_id=a", 400},
        {"signed length", post + "Content-Length: +11\r\n\r\ndevice_id=a", 400},
        {"two numbers as a length", post + "Content-Length: 11 11\r\n\r\ndevice_id=a", 400},
        {"line without a colon", post + "X-Note hello\r\nContent-Length: 11\r\n\r\ndevice_id=a", 400},
        {"folded line", post + "X-Note: hello\r\n world\r\nContent-Length: 11\r\n\r\ndevice_id=a", 400},
        {"space before the colon", post + "Content-Length : 11\r\n\r\ndevice_id=a", 400},
        {"NUL in a value", post + std::string("X-Note: a\0b\r\nContent-Length: 11\r\n\r\ndevice_id=a", 43), 400},
        {"two hosts", post + "Host: evil.example\r\nContent-Length: 11\r\n\r\ndevice_id=a", 400},
        {"two content types", post + "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: 11\r\n\r\ndevice_id=a", 400},
        {"request line without a version", "GET /health\r\n\r\n", 400},
        {"unknown version", "GET /health HTTP/2.0\r\n\r\n", 400},
        {"bad chunk size", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\ndevice_id=a\r\n0\r\n\r\n", 400},
        {"unknown coding", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501},
        {"length over the limit", post + "Content-Length: 999999999999\r\n\r\n", 413},
        {"header over the limit", "GET /health HTTP/1.1\r\nX-Big: " + std::string(20000, 'x') + "\r\n\r\n", 431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, since the server closes it after refusing.
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send(c.request));
        // No needle is needed: the refusal closes the connection, which ends the read well before
        // 5 seconds.
        std::string reply = connection.read(5);
        EXPECT_EQ(statusOf(reply), c.status) << reply;
        EXPECT_TRUE(reply.find("Connection: close") != std::string::npos);
        EXPECT_FALSE(refusalMessage(reply).empty()) << reply;
    }
    EXPECT_TRUE(server.requests().empty()); // none of them reached a handler
}

// Every refusal, the front door's and httplib's and a route's plain one alike, reaches the app in
// its envelope; a body is bounded by its kind: a form by what texts need, an upload by a picture.
TEST_F(HttpFrontTest, EveryRefusalIsInTheAppsEnvelopeAndBodiesAreBoundedByKind)
{
    const std::string form = "POST /api/sign_in HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const std::string upload = "POST /storage/mobile/image/upload HTTP/1.1\r\nHost: a\r\nContent-Type: multipart/form-data; boundary=b\r\n";
    // One byte more than a form may have, so the case with a declared length tests the exact edge.
    const std::size_t pastForms = FrontLimits{}.maxFormBodyBytes + 1;
    std::string chunkedForm = form + "Transfer-Encoding: chunked\r\n\r\n";
    // Hex 1000 is 4096, the size of each chunk's data. The loop adds whole chunks until the data
    // reaches pastForms, and the closing zero chunk is left out, so the refusal has to come from
    // counting and not from reaching the end.
    for (std::size_t sent = 0; sent < pastForms; sent += 4096)
        chunkedForm += "1000\r\n" + std::string(4096, 'a') + "\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;
        const char* said; // nullptr: any message
    } cases[] = {
        {"no route", "GET /nowhere HTTP/1.1\r\nHost: a\r\n\r\n", 404, "请求的地址不存在"},
        {"a picture that is not there", "GET /pic/up/none.png HTTP/1.1\r\nHost: a\r\n\r\n", 404, "图片不存在"},
        {"a form past its bound", form + "Content-Length: " + std::to_string(pastForms) + "\r\n\r\n", 413, "内容太长了"},
        {"a chunked form past its bound", chunkedForm, 413, "内容太长了"},
        {"an upload past its bound", upload + "Content-Length: " + std::to_string(FrontLimits{}.maxBodyBytes + 1) + "\r\n\r\n", 413, "内容太大了"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        // The result is not checked: the server may refuse and close while a long body is still
        // being written. The cases with a declared length send no body at all, so the header alone
        // must bring the refusal.
        connection.send(c.request);
        std::string reply = connection.read(5, "}");
        EXPECT_EQ(statusOf(reply), c.status) << reply;
        const std::string said = refusalMessage(reply);
        EXPECT_FALSE(said.empty()) << reply;
        if (c.said) {
            EXPECT_EQ(said, c.said);
        }
    }
    // A form's body far past httplib's own 8 KB reaches its route whole.
    RawConnection connection(server.port());
    // The prefix is 15 characters, so the body comes to 85 bytes under the form limit and has to
    // pass the front door.
    const std::string body = "tp=1&device_id=" + std::string(FrontLimits{}.maxFormBodyBytes - 100, 'd');
    connection.send(form + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(statusOf(connection.read(5, "}")), 413); // a device id this long is refused by its route...
    // The front door would also answer 413 to a form that is too long. The recorded request is
    // what shows that this 413 came from the route.
    auto requests = server.requestsTo("/api/sign_in");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].param("device_id") == std::string(FrontLimits{}.maxFormBodyBytes - 100, 'd')); // ...which read it
    EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
}

// A refusal that brings no message of its own says what it is, in the app's language: no such
// address (a method a known address does not take is answered so too), or a handler's bare 405.
TEST(HttpFrontMessageTest, BareRefusalsSayWhatTheyAreInTheAppsLanguage)
{
    HttpFront front;
    front.Get("/only-get", [](const httplib::Request&, httplib::Response& res) { res.set_content("{\"rt\":1}", "application/json"); });
    // The handler sets the status taken from the path and writes no body, so "POST /bare/405"
    // gives an empty 405 and the message has to be filled in afterwards.
    front.Post(R"(/bare/(\d+))", [](const httplib::Request& req, httplib::Response& res) { res.status = std::stoi(req.matches[1].str()); });
    const int port = front.open("127.0.0.1", 0);
    // Checked before the thread exists, so a failed open leaves the test with no thread to join.
    ASSERT_GT(port, 0);
    // serve() holds its thread until shutDown() is called, so it runs beside the test, and the
    // join comes only after the shutdown.
    std::thread serving([&] { front.serve(); });
    struct Case {
        const char* request;
        int status;
        const char* said;
    } cases[] = {
        {"GET /nowhere", 404, "请求的地址不存在"},
        {"DELETE /only-get", 404, "请求的地址不存在"},
        {"POST /bare/404", 404, "请求的地址不存在"},
        {"POST /bare/405", 405, "这个地址不支持这种请求方式"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        RawConnection connection(port);
        ASSERT_TRUE(connection.connected());
        // The table holds only method and path; the version and headers are added here. The zero
        // length makes it plain that no body follows, for POST and DELETE too.
        connection.send(std::string(c.request) + " HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n");
        const std::string reply = connection.read(5, "}");
        EXPECT_EQ(statusOf(reply), c.status) << reply;
        EXPECT_EQ(refusalMessage(reply), c.said) << reply;
    }
    front.shutDown();
    serving.join();
}

// A front door holding all the connections it may answers the next with "busy" in the envelope.
TEST(HttpFrontFullTest, AFullFrontDoorSaysItIsBusyInTheEnvelope)
{
    FrontLimits limits;
    limits.maxConnections = 2;
    SampleServer server(limits);
    ASSERT_GT(server.start(0), 0);
    // The first two stay open to the end of the test and hold both places. The third sends
    // nothing, so its 503 must come from the connection count alone and not from any request.
    RawConnection first(server.port()), second(server.port()), third(server.port());
    ASSERT_TRUE(first.connected() && second.connected() && third.connected());
    std::string reply = third.read(5, "}");
    EXPECT_EQ(statusOf(reply), 503) << reply;
    EXPECT_EQ(refusalMessage(reply), "服务器忙，请稍后再试");
}

// The counterpart of the framing refusals: unusual but valid input must be served without losing
// the connection. The chunked case splits "device_id=a" into "devi" (4) and "ce_id=a" (7), so the
// parameter checked below is right only if the pieces are joined and the extension and trailer
// left out.
TEST_F(HttpFrontTest, WellFormedRequestsAreServedKeptAliveAndPipelined)
{
    const std::string signIn = "POST /api/sign_in HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    struct Case {
        const char* name;
        std::string requests;
        std::vector<int> statuses;
    } cases[] = {
        {"a chunked body with an extension and a trailer",
            signIn + "Transfer-Encoding: chunked\r\n\r\n4;x=y\r\ndevi\r\n7\r\nce_id=a\r\n0\r\nX-Trailer: 1\r\n\r\n", {200}},
        {"blank lines before the request line", "\r\n\r\nGET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", {200}},
        {"two requests in one write", "GET /health HTTP/1.1\r\nHost: a\r\n\r\nGET /nowhere HTTP/1.1\r\nHost: a\r\n\r\n", {200, 404}},
        {"a request after a body", signIn + "Content-Length: 11\r\n\r\ndevice_id=aGET /health HTTP/1.1\r\nHost: a\r\n\r\n", {200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.send(c.requests));
        std::string replies;
        // Several replies may come in one read or in many, so the loop counts status lines instead
        // of waiting for a needle. Fifty reads of 0.1 seconds give it about 5 seconds, and it
        // stops once the expected number has come.
        for (int i = 0; i < 50 && statusesOf(replies).size() < c.statuses.size(); ++i)
            replies += connection.read(0.1);
        EXPECT_EQ(statusesOf(replies), c.statuses) << replies;
        EXPECT_FALSE(connection.closedByServer()); // kept alive
    }
    ASSERT_FALSE(server.requestsTo("/api/sign_in").empty());
    // Index 0 is the first case's request, the chunked one, because the cases run in order and the
    // record keeps that order.
    EXPECT_EQ(server.requestsTo("/api/sign_in")[0].param("device_id"), "a");

    // A client that waits for "100 Continue" gets it before it sends the body; the record still
    // shows what it asked for.
    RawConnection waiting(server.port());
    ASSERT_TRUE(waiting.send(signIn + "Expect: 100-continue\r\nContent-Length: 11\r\n\r\n"));
    EXPECT_EQ(statusOf(waiting.read(5, "\r\n\r\n")), 100);
    ASSERT_TRUE(waiting.send("device_id=b"));
    std::string reply = waiting.read(5, "}");
    // Exactly one status: the interim 100 was read above and must not be sent again once the body
    // arrives.
    EXPECT_EQ(statusesOf(reply), std::vector<int>{200}) << reply;
    EXPECT_NE(reply.find("\"rt\":1"), std::string::npos);
    EXPECT_EQ(server.requestsTo("/api/sign_in").back().header("Expect"), "100-continue");
}

TEST_F(HttpFrontTest, SlowClientsDoNotHoldUpOthers)
{
    // Each sends part of a header and then nothing: they must not take the workers.
    std::vector<std::unique_ptr<RawConnection>> slow;
    // The vector keeps all forty sockets open while the client below makes its requests; letting
    // them go out of scope would close them and take the load away.
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(slow.back()->send("GET /health HTTP/1.1\r\nHo"));
    }
    httplib::Client client("127.0.0.1", server.port());
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(5, 0);
    for (int i = 0; i < 3; ++i) {
        auto r = client.Get("/health");
        ASSERT_TRUE(r) << "no answer while 40 clients trickle";
        EXPECT_EQ(r->status, 200);
    }
}

TEST(HttpFrontDeadlineTest, ARequestHasOneDeadlineForItsWholeHeaderAndBody)
{
    FrontLimits limits;
    // Both limits are cut to a second so the test can outlast them: requestSeconds for the two
    // unfinished requests, idleSeconds for the connection that stays silent.
    limits.requestSeconds = 1;
    limits.idleSeconds = 1;
    SampleServer server(limits);
    ASSERT_GT(server.start(0), 0);

    // A byte every 100 ms never lets a per-read time-out fire; the whole request still runs out.
    RawConnection trickle(server.port());
    // 254 bytes in all. At one byte each 100 ms, sending it would take about 25 seconds, far past
    // the one-second deadline, so the header cannot be finished in time.
    const std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(200, 'p') + "\r\n\r\n";
    std::string reply;
    for (std::size_t i = 0; i < request.size() && reply.empty(); ++i) {
        trickle.send(request.substr(i, 1));
        // The short read is also the pause between bytes, and the loop stops sending as soon as
        // any part of a reply shows up.
        reply = trickle.read(0.1);
    }
    // Collects the rest of the reply and sees the close, which sets the flag checked below.
    reply += trickle.read(5);
    EXPECT_EQ(statusOf(reply), 408) << reply;
    EXPECT_EQ(refusalMessage(reply), "请求超时，请检查网络后重试");
    EXPECT_TRUE(trickle.closedByServer());

    // A body that stops coming counts the same; a connection that never says anything is
    // closed without a reply.
    RawConnection stalled(server.port());
    // Promises 100 bytes and sends 10. The header is complete here, so this covers the deadline in
    // the body where the case above covers it in the header.
    stalled.send("POST /api/sign_in HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\ndevice_id=");
    EXPECT_EQ(statusOf(stalled.read(5)), 408);
    RawConnection silent(server.port());
    EXPECT_EQ(silent.read(5), "");
    EXPECT_TRUE(silent.closedByServer());
}

// Puts the server in several states at once before stopping it: half-sent headers, half-sent
// bodies, a handler in a long delay and an idle kept-alive connection. None of them may hold up
// the stop.
TEST(HttpFrontStopTest, StopsWithinSecondsWhateverClientsAreDoing)
{
    auto server = std::make_unique<SampleServer>();
    ASSERT_GT(server->start(0), 0);
    // The delay is far longer than the 5 seconds allowed below, so the test passes only if
    // stopping cuts it short instead of waiting for it.
    server->setMisbehaviourForTesting("/api/held", Misbehaviour{.delaySeconds = 60});
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int i = 0; i < 40; ++i) {
        clients.push_back(std::make_unique<RawConnection>(server->port()));
        // Odd clients stop in the middle of a header, even ones after 2 of 50 body bytes.
        clients.back()->send(i % 2 ? "GET /health HTTP/1.1\r\nHo" : "POST /x HTTP/1.1\r\nContent-Length: 50\r\n\r\nab");
    }
    RawConnection held(server->port());
    held.send("GET /api/held HTTP/1.1\r\nHost: a\r\n\r\n");
    RawConnection idle(server->port());
    idle.send("GET /health HTTP/1.1\r\nHost: a\r\n\r\n");
    // Reading through to the end of the body leaves nothing pending, so the empty read after the
    // stop shows that an idle connection is closed with no further bytes.
    ASSERT_EQ(statusOf(idle.read(5, "{\"rt\":1}")), 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the held request reaches its handler

    // Timed over stop() and wait() together, since the server is down only when wait() returns.
    auto start = Clock::now();
    server->stop();
    server->wait();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(held.read(5).find("\"rt\":1"), std::string::npos); // at most the refusal of its unknown path
    EXPECT_TRUE(held.closedByServer());
    EXPECT_TRUE(idle.read(5).empty());
    EXPECT_TRUE(idle.closedByServer());
}

// One readable range gets a 206 with just those bytes, and an end past the picture is cut to its
// last byte. In a picture of 1000 bytes, "bytes=-5" would give "bytes 995-999/1000". Several
// ranges at once, or a suffix of zero, get the whole picture with 200, and a start past the end
// gets 416 with the real size.
TEST_F(HttpFrontTest, APictureIsServedWholeOrAsOneRange)
{
    std::string picture = PictureArt::render("art/face/5.png")->bytes;
    const std::string size = std::to_string(picture.size());
    const std::string unsatisfiable = refusalEnvelope("Range Not Satisfiable");
    // Builds 2700 open-ended ranges, "0-,1-,…,6-,0-" and so on, 8105 characters with the prefix.
    // The answer must be one whole picture, not a part for each range.
    std::string many = "bytes=";
    for (int i = 0; i < 2700; ++i)
        many += (i ? "," : "") + std::to_string(i % 7) + "-";
    struct Case {
        std::string range;
        int status;
        std::string body;
        std::string contentRange;
    } cases[] = {
        {"bytes=0-9", 206, picture.substr(0, 10), "bytes 0-9/" + size},
        {"bytes=10-", 206, picture.substr(10), "bytes 10-" + std::to_string(picture.size() - 1) + "/" + size},
        {"bytes=-5", 206, picture.substr(picture.size() - 5), "bytes " + std::to_string(picture.size() - 5) + "-" + std::to_string(picture.size() - 1) + "/" + size},
        {"bytes=0-99999999", 206, picture, "bytes 0-" + std::to_string(picture.size() - 1) + "/" + size},
        {"bytes=0-9,20-29", 200, picture, ""},
        {many, 200, picture, ""},
        {"bytes=99999999-", 416, unsatisfiable, "bytes */" + size},
        {"bytes=-0", 200, picture, ""},
        // httplib answers a Range header it cannot read before any handler runs.
        {"bytes=9-2", 416, unsatisfiable, ""},
        {"bytes=x-y", 416, unsatisfiable, ""},
        {"items=0-9", 416, unsatisfiable, ""},
    };
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(10, 0);
    for (const Case& c : cases) {
        // Cut to 40 characters so that the very long range does not fill the failure output.
        SCOPED_TRACE(c.range.substr(0, 40));
        auto r = client.Get("/pic/art/face/5.png", {{"Range", c.range}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        // Compared inside EXPECT_TRUE so that a mismatch prints the size and not the picture's raw
        // bytes.
        EXPECT_TRUE(r->body == c.body) << r->body.size() << " bytes";
        // httplib gives an empty string for a header that is absent, so "" in the table means that
        // Content-Range must not be sent.
        EXPECT_EQ(r->get_header_value("Content-Range"), c.contentRange);
    }
}

TEST(HttpFrontRecordTest, RecordKeepsOnlyWhatATestAsksForWithinItsBounds)
{
    FrontLimits limits;
    limits.maxBodyBytes = 100000;
    SampleServer server(limits);
    ASSERT_GT(server.start(0), 0);
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(10, 0);
    client.Get("/health");
    EXPECT_TRUE(server.requests().empty()); // off until asked for

    // The record has two bounds, a count and a total of bytes. The five requests below, n=0 to
    // n=4, go over the count of 3, so the oldest two are dropped and n=2 to n=4 stay.
    server.recordRequests(RecordLimits{.requests = 3, .bytes = 60000});
    for (int i = 0; i < 5; ++i)
        client.Get("/health?n=" + std::to_string(i));
    auto kept = server.requests();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.front().query, "n=2");
    EXPECT_EQ(kept.back().query, "n=4");

    // Now the byte bound is the one that bites: two bodies of 25000 fit in 60000, a third would
    // make 75000. Older requests must go even though the count is still allowed, and the newest,
    // n=3, must stay.
    server.clearRequests();
    for (int i = 0; i < 4; ++i)
        client.Post("/nowhere?n=" + std::to_string(i), std::string(25000, 'b'), "text/plain");
    EXPECT_LE(server.recordedBytes(), 60000u);
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().back().query, "n=3");

    // A body over the limit is refused before it is read, and nothing of it is kept.
    server.clearRequests();
    // Twice this server's body limit. The client must still get a readable 413, not just a broken
    // connection.
    auto refused = client.Post("/nowhere", std::string(200000, 'b'), "text/plain");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(server.recordedBytes(), 0u);
}

} // namespace

namespace {

// Waits until `done` holds or the time is up; answers whether it held.
template <typename Predicate>
bool eventually(Predicate done, double seconds = 10)
{
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // The condition is tried before the clock, so it runs at least once and returns without
    // sleeping if it already holds. It is meant for state that the server changes on its own
    // threads, where one check could come too early.
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Each client sends 600000 of a promised 900000 bytes, so both bodies stay unfinished in memory.
// Together they would need 1200000 against a shared cap of 1000000, though neither is too large
// alone.
TEST(HttpFrontBoundsTest, UnfinishedBodiesShareOneCapAcrossConnections)
{
    FrontLimits limits;
    limits.maxBufferedBytes = 1'000'000;
    SampleServer server(limits);
    ASSERT_GT(server.start(0), 0);
    const std::string head = "POST /nowhere HTTP/1.1\r\nHost: a\r\nContent-Type: text/plain\r\nContent-Length: 900000\r\n\r\n";
    std::vector<std::unique_ptr<RawConnection>> holders;
    for (int i = 0; i < 2; ++i) {
        holders.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(holders.back()->connected());
        ASSERT_TRUE(holders.back()->send(head + std::string(600000, 'b')));
    }
    // Both fit each connection's own limit; the second passes the shared one and is refused.
    std::string reply = holders[1]->read(5, "}");
    EXPECT_EQ(statusOf(reply), 503) << reply;
    EXPECT_EQ(refusalMessage(reply), "服务器忙，请稍后再试");
    // Under the cap but above zero: the refused body is not counted on top, while the first
    // holder's bytes are still held.
    EXPECT_LE(server.bufferedBytes(), limits.maxBufferedBytes);
    EXPECT_GT(server.bufferedBytes(), 0u);

    // Others are still served, and the bytes are given back when a holder goes.
    httplib::Client client("127.0.0.1", server.port());
    auto health = client.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    // Destroying the connections closes their sockets. The server notices that in its own time, so
    // the count is awaited and not read once.
    holders.clear();
    EXPECT_TRUE(eventually([&] { return server.bufferedBytes() == 0; }));
}

// The flood holds 900000 of 1000000 bytes from one address, and a second address then brings
// 300000. Dropping one flooder frees 450000 and leaves room: 450000 + 300000 = 750000. So exactly
// one must be refused, not both.
TEST(HttpFrontBoundsTest, AClientHoldingTheBufferAllowanceDoesNotKeepAnotherOut)
{
    FrontLimits limits;
    limits.maxBufferedBytes = 1'000'000;
    SampleServer server(limits);
    ASSERT_GT(server.start(0), 0);
    const std::string head = "POST /nowhere HTTP/1.1\r\nHost: a\r\nContent-Type: text/plain\r\nContent-Length: 900000\r\n\r\n";
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < 2; ++i) {
        flood.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.1"));
        ASSERT_TRUE(flood.back()->connected());
        ASSERT_TRUE(flood.back()->send(head + std::string(450000, 'f')));
    }
    // Both flood bodies must be counted before the bystander arrives; otherwise its request might
    // fit without anyone giving way.
    ASSERT_TRUE(eventually([&] { return server.bufferedBytes() >= 900000; }));
    // Another client's request would pass the allowance: the flooder, over its share, gives way.
    RawConnection bystander(server.port(), "127.0.0.2");
    ASSERT_TRUE(bystander.connected());
    const std::string body(300000, 'b');
    ASSERT_TRUE(bystander.send("POST /nowhere HTTP/1.1\r\nHost: a\r\nContent-Type: text/plain\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body));
    std::string reply = bystander.read(5, "\r\n\r\n");
    // The path has no route, so 404 means that the body was taken in full and the request went
    // through the normal way, where a refusal for lack of room would be 503.
    EXPECT_EQ(statusOf(reply), 404) << reply;
    int refused = 0;
    // The flooder that keeps its place is sent nothing, so its read runs out after half a second
    // and statusOf gives -1, which is not counted.
    for (auto& holder : flood)
        refused += statusOf(holder->read(0.5, "\r\n\r\n")) == 503;
    EXPECT_EQ(refused, 1);
    EXPECT_LE(server.bufferedBytes(), limits.maxBufferedBytes);
}

TEST(HttpFrontBoundsTest, ChunkFramingCountsAgainstTheLimits)
{
    FrontLimits limits;
    limits.maxBodyBytes = 100000;
    SampleServer server(limits);
    server.recordRequests();
    ASSERT_GT(server.start(0), 0);
    const std::string head = "POST /nowhere HTTP/1.1\r\nHost: a\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string extensions;
    // Each round is 911 bytes on the wire for one byte of data. Counting only the data would see
    // 200 bytes and let it through, so the 413 shows that the framing is counted against the
    // 100000 limit.
    for (int i = 0; i < 200; ++i)
        extensions += "1;pad=" + std::string(900, 'e') + "\r\nx\r\n"; // 200 bytes of data, 180 KB sent
    // Trailers are header lines that come after the body, and they are held to the header limit.
    // That case carries a single byte of data, so the body limit cannot be what stops it.
    std::string trailers = "0\r\n";
    for (int i = 0; i < 40; ++i)
        trailers += "X-Pad-" + std::to_string(i) + ": " + std::string(900, 't') + "\r\n"; // 36 KB of trailers
    struct Case {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"extensions past the body limit", head + extensions + "0\r\n\r\n", 413},
        {"trailers past the header limit", head + "1\r\nx\r\n" + trailers + "\r\n", 431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        // Not checked, because the refusal may close the connection before everything has been
        // written.
        connection.send(c.request);
        EXPECT_EQ(statusOf(connection.read(5, "\r\n\r\n")), c.status);
    }
    EXPECT_TRUE(server.requests().empty());
    // Refused requests must give back what they had buffered, or the shared allowance would shrink
    // with each one.
    EXPECT_TRUE(eventually([&] { return server.bufferedBytes() == 0; }));
}

} // namespace
