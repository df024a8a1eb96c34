#pragma once

namespace httplib { class Server; }

namespace mirel::server {

class Community;

// "sign_in" and the signed-in user's record "user/" on the API host.
void registerSessionRoutes(httplib::Server& http, Community& community);

} // namespace mirel::server
