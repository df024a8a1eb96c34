#include "Server/HttpFront.h"

#include "Server/HttpFrontConnection.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>

#include <sys/epoll.h>
#include <sys/socket.h>

// Reading a request on the intake thread: bytes as they come, the header found and checked, a
// body by its length or followed chunk by chunk, a refusal, and a whole request handed to the
// workers.

namespace mirel::server {

void HttpFront::readFrom(Connection& c)
{
    char chunk[16384];
    // Read what is there, but not without end in one turn: other connections wait on this thread.
    for (int turn = 0; turn < 16; ++turn) {
        ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            if (c.lingering)
                continue;
            if (!c.started) {
                c.started = true;
                c.deadline = deadlineAfter(m_limits.requestSeconds);
            }
            if (!makeRoom(c, static_cast<size_t>(n))) {
                refuse(c, 503, "the server holds too many requests at once; try again soon");
                return;
            }
            c.buffer.append(chunk, static_cast<size_t>(n));
            recount(c);
            if (c.headerEnd == 0 && c.buffer.size() > m_limits.maxHeaderBytes + 4) {
                progress(c); // it may end within what came
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        closeConnection(c.fd); // the client hung up (or the connection failed)
        return;
    }
    if (!c.lingering)
        progress(c);
}

void HttpFront::progress(Connection& c)
{
    if (c.headerEnd == 0) {
        // Blank lines before a request line are skipped, as browsers send them after a POST.
        std::size_t skip = 0;
        while (skip < c.buffer.size() && (c.buffer[skip] == '\r' || c.buffer[skip] == '\n'))
            ++skip;
        if (skip) {
            c.buffer.erase(0, skip);
            c.scanned = 0;
            if (c.buffer.empty()) {
                c.started = false;
                return;
            }
        }
        std::size_t from = c.scanned > 3 ? c.scanned - 3 : 0;
        std::size_t end = std::string::npos, blockEnd = 0;
        for (std::size_t i = from; i < c.buffer.size(); ++i) {
            if (c.buffer[i] != '\n')
                continue;
            if (i + 1 < c.buffer.size() && c.buffer[i + 1] == '\n') {
                blockEnd = i;
                end = i + 2;
                break;
            }
            if (i + 2 < c.buffer.size() && c.buffer[i + 1] == '\r' && c.buffer[i + 2] == '\n') {
                blockEnd = i;
                end = i + 3;
                break;
            }
        }
        c.scanned = c.buffer.size();
        if (end == std::string::npos) {
            if (c.buffer.size() > m_limits.maxHeaderBytes)
                refuse(c, 431, "header too large");
            return;
        }
        if (end > m_limits.maxHeaderBytes + 4) {
            refuse(c, 431, "header too large");
            return;
        }
        c.head = checkRequestHead(std::string_view(c.buffer).substr(0, blockEnd), m_limits.maxBodyBytes, m_limits.maxFormBodyBytes);
        if (c.head.status) {
            refuse(c, c.head.status, c.head.why);
            return;
        }
        c.headerEnd = end;
        c.blockEnd = blockEnd;
        c.chunkPos = end;
        if (!c.head.chunked)
            c.requestEnd = end + c.head.contentLength;
        bool bodyPending = c.head.chunked ? true : c.buffer.size() < c.requestEnd;
        if (c.head.expectContinue && bodyPending && !c.continueSent) {
            static const char go[] = "HTTP/1.1 100 Continue\r\n\r\n";
            [[maybe_unused]] auto w = ::send(c.fd, go, sizeof go - 1, MSG_NOSIGNAL);
            c.continueSent = true;
        }
    }

    if (c.head.chunked && c.requestEnd == 0) {
        if (!followChunks(c))
            return;
        // The chunks read so far live on in chunkData alone: their framing is dropped from the
        // buffer, so a chunked body is not held twice.
        std::size_t consumed = c.chunkPos - c.headerEnd;
        if (consumed) {
            c.buffer.erase(c.headerEnd, consumed);
            c.chunkPos -= consumed;
            if (c.requestEnd)
                c.requestEnd -= consumed;
        }
        recount(c);
    }

    if (c.requestEnd != 0 && c.buffer.size() >= c.requestEnd)
        dispatch(c);
}

bool HttpFront::followChunks(Connection& c)
{
    // Everything in a chunked body counts against a limit, not only its data: size lines and
    // their extensions against the body's, trailers against the header's.
    const std::string& b = c.buffer;
    for (;;) {
        auto nl = b.find('\n', c.chunkPos);
        if (nl == std::string::npos) {
            if (b.size() - c.chunkPos > 1024) {
                refuse(c, 400, "malformed chunk");
                return false;
            }
            return true;
        }
        std::string_view line(b.data() + c.chunkPos, nl - c.chunkPos);
        std::size_t lineBytes = nl + 1 - c.chunkPos;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (c.inTrailers) {
            c.trailerBytes += lineBytes;
            if (c.headerEnd + c.trailerBytes > m_limits.maxHeaderBytes + 4) {
                refuse(c, 431, "header and trailers too large");
                return false;
            }
            c.chunkPos = nl + 1;
            if (line.empty()) {
                c.requestEnd = c.chunkPos;
                return true;
            }
            if (line.find(':') == std::string_view::npos || line.front() == ' ' || line.front() == '\t') {
                refuse(c, 400, "malformed trailer");
                return false;
            }
            continue;
        }
        std::string_view size = line.substr(0, line.find(';'));
        size = trimHeaderSpaces(size);
        if (size.empty() || size.size() > 8
            || !std::all_of(size.begin(), size.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); })) {
            refuse(c, 400, "malformed chunk size");
            return false;
        }
        std::uint64_t n = std::stoull(std::string(size), nullptr, 16);
        if (c.chunkWire + lineBytes + n > c.head.maxBody) {
            refuse(c, 413, "body too large");
            return false;
        }
        if (n == 0) {
            c.chunkWire += lineBytes;
            c.inTrailers = true;
            c.chunkPos = nl + 1;
            continue;
        }
        std::size_t dataStart = nl + 1;
        if (b.size() < dataStart + n + 1)
            return true;
        std::size_t after = dataStart + n;
        if (b[after] == '\r') {
            if (b.size() < after + 2)
                return true;
            ++after;
        }
        if (b[after] != '\n') {
            refuse(c, 400, "chunk without its line end");
            return false;
        }
        c.chunkWire += lineBytes + (after + 1 - dataStart);
        c.chunkData.append(b, dataStart, n);
        c.chunkPos = after + 1;
    }
}

void HttpFront::refuse(Connection& c, int status, const char* reason)
{
    // What the app can show its user where it is the user's to act on; the rest only a client
    // that is not the app meets, and it is told what was wrong.
    std::string message = reason;
    if (status == 503)
        message = "服务器忙，请稍后再试";
    else if (status == 413)
        message = c.head.form ? "内容太长了" : "内容太大了";
    else if (status == 408)
        message = refusalMessage(408); // a phone on a slow network meets it
    std::string text = refusalEnvelope(message);
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + refusalReason(status) + "\r\nContent-Type: application/json\r\nContent-Length: "
        + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
    [[maybe_unused]] auto w = ::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    // Reading on until the client hangs up keeps the reply from being lost to a reset.
    ::shutdown(c.fd, SHUT_WR);
    c.lingering = true;
    c.buffer.clear();
    c.buffer.shrink_to_fit();
    c.chunkData.clear();
    c.chunkData.shrink_to_fit();
    recount(c);
    c.deadline = deadlineAfter(2);
}

void HttpFront::dispatch(Connection& c)
{
    int fd = c.fd;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    auto job = std::make_unique<Job>();
    job->connection = std::move(m_connections[static_cast<size_t>(fd)]);
    Connection& conn = *job->connection;
    if (conn.head.chunked) {
        job->request = unchunkedRequestHead(std::string_view(conn.buffer.data(), conn.blockEnd), conn.chunkData.size());
        job->bodyStart = job->request.size();
        job->request += conn.chunkData;
        conn.buffer.erase(0, conn.requestEnd);
    } else if (conn.buffer.size() == conn.requestEnd) {
        // The usual case, nothing sent after the request: its bytes move, never copied.
        job->request = std::move(conn.buffer);
        conn.buffer.clear();
        job->bodyStart = conn.headerEnd;
    } else {
        job->request = conn.buffer.substr(0, conn.requestEnd);
        job->bodyStart = conn.headerEnd;
        conn.buffer.erase(0, conn.requestEnd);
    }
    job->form = conn.head.form;
    if (conn.buffer.empty())
        conn.buffer.shrink_to_fit();
    conn.headerEnd = conn.scanned = conn.chunkPos = conn.requestEnd = 0;
    conn.chunkWire = conn.trailerBytes = 0;
    conn.chunkData.clear();
    conn.chunkData.shrink_to_fit();
    recount(conn);
    // The request's bytes stay counted until its reply is written.
    job->counted = job->request.size();
    job->client = conn.client;
    m_buffered += job->counted;
    charge(job->client, job->counted, 0);
    conn.inTrailers = conn.continueSent = false;
    conn.head = RequestHead{};
    --m_open;
    ++m_busy;
    m_trimPending = true;
    m_lastDispatch = FrontClock::now();
    {
        std::lock_guard lock(m_queueMutex);
        m_jobs.push_back(std::move(job));
    }
    m_queueCv.notify_one();
}

} // namespace mirel::server
