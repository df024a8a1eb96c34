#pragma once

namespace httplib { class Server; }

namespace mirel::server {

class Community;

// What users write: picture uploads to the storage host, posts, replies, nickname, avatar, reports and blocks.
void registerPostRoutes(httplib::Server& http, Community& community);

} // namespace mirel::server
