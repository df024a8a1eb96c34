#pragma once

namespace httplib { class Server; }

namespace mirel::server {

class Community;

// The picture host: serves the community's stored pictures under /pic/<path>.
void registerPictureRoutes(httplib::Server& http, Community& community);

} // namespace mirel::server
