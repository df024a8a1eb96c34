#pragma once

#include "Server/SampleServer.h"

#include <optional>
#include <string>
#include <vector>

namespace mirel::test {

// The requests `server` recorded whose path, with doubled slashes folded, is "/api/" + `path`
// (the app may join its base address and a path with a slash of each).
std::vector<server::RecordedRequest> apiRequests(const server::SampleServer& server, const std::string& path);

// The "last_id" of each of those requests, in order, "-" where none was sent.
std::vector<std::string> apiCursors(const server::SampleServer& server, const std::string& path);

// From now on `server` answers "/api/" + `path` (with a slash doubled or not) with `body` as
// JSON after `delay` seconds; without a body, after the delay with its usual answer, or, with no
// delay either, by dropping the connection.
void misbehaveApi(server::SampleServer& server, const std::string& path, std::optional<std::string> body, double delay = 0);

} // namespace mirel::test
