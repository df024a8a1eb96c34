#pragma once

namespace httplib { class Server; }

namespace mirel::server {

class Community;

// The log collector: "collect/action" on the log host.
void registerLogRoutes(httplib::Server& http, Community& community);

} // namespace mirel::server
