#pragma once

namespace httplib { class Server; }

namespace mirel::server {

class Community;

// The pages of one thread (duel, discussion, announcement) and likes.
void registerThreadRoutes(httplib::Server& http, Community& community);

} // namespace mirel::server
