#pragma once

#include "Server/SampleServer.h"

#include <string>
#include <vector>

namespace mirel::test {

// The requests `server` recorded whose path, with doubled slashes folded, is "/api/" + `path`
// (the app may join its base address and a path with a slash of each).
std::vector<server::RecordedRequest> apiRequests(const server::SampleServer& server, const std::string& path);

// The "last_id" of each of those requests, in order, "-" where none was sent.
std::vector<std::string> apiCursors(const server::SampleServer& server, const std::string& path);

} // namespace mirel::test
