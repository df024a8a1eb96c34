#pragma once

namespace httplib { class Server; }

namespace mirel::server {

class Community;

// The duel square's feeds, the new-message markers and the newest-pictures feed.
void registerFeedRoutes(httplib::Server& http, Community& community);

} // namespace mirel::server
