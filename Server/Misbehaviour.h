#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace mirel::server {

// How the sample server misbehaves on one path, so tests can see what the app does with a hostile
// or broken server. The request is still recorded and handled as usual first; then, in order:
// the reply is held back for `delaySeconds` (a server that never answers is a long delay), or,
// when `held`, until the test releases the path (SampleServer::releaseHeldForTesting), and
// either the connection is dropped in the middle of the reply, or whichever of status, content
// type and body are given replace the handler's.
struct Misbehaviour {
    std::optional<int> status;
    std::optional<std::string> contentType;
    std::optional<std::string> body;
    double delaySeconds = 0;
    bool dropConnection = false;
    // Held until released, however long the test takes meanwhile: what a test checks while a
    // reply is out does not depend on how fast the machine runs. Requests that arrive after the
    // release are not held.
    bool held = false;
    // Requests on the path answered normally before the misbehaviour starts, so a test can fail
    // the second of three uploads.
    std::size_t passFirst = 0;
};

} // namespace mirel::server
