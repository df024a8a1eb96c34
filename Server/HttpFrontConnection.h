#pragma once

#include "Server/HttpFront.h"
#include "Server/RequestFraming.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// What the front's parts share and no caller sees: a connection as the intake thread reads it,
// a request handed to a worker, and the front's clock.

namespace mirel::server {

using FrontClock = std::chrono::steady_clock;

inline FrontClock::time_point deadlineAfter(double seconds)
{
    return FrontClock::now() + std::chrono::duration_cast<FrontClock::duration>(std::chrono::duration<double>(seconds));
}

struct HttpFront::Connection {
    int fd = -1;
    std::uint32_t client = 0;    // the peer's address
    std::string buffer;          // bytes read and not yet handed on
    FrontClock::time_point deadline;
    bool started = false;        // a byte of the current request has arrived
    bool lingering = false;      // refused: read and dropped until the client hangs up
    // Once the header is complete:
    std::size_t headerEnd = 0;   // 0 while the header is still coming
    std::size_t scanned = 0;     // how far the header's end was looked for
    RequestHead head;
    bool continueSent = false;
    std::size_t chunkPos = 0;    // chunked bodies: where the next chunk line starts
    std::uint64_t chunkWire = 0; // the chunked body's bytes as sent: data, size lines, extensions
    std::size_t trailerBytes = 0;
    std::size_t counted = 0;     // what the front's total of buffered bytes holds for this one
    std::string chunkData;       // the body so far, without its chunk framing
    std::size_t blockEnd = 0;    // where the header's lines end
    bool inTrailers = false;
    std::size_t requestEnd = 0;  // 0 until the end of the request is known
};

struct HttpFront::Job {
    std::unique_ptr<Connection> connection;
    std::uint32_t client = 0;
    std::string request;
    std::size_t bodyStart = 0; // where the body starts in `request`
    bool form = false;         // a URL-encoded form, whose fields the front reads itself
    std::size_t counted = 0;
};

} // namespace mirel::server
