#pragma once

namespace httplib { class Server; }

namespace mirel::server {

class Community;

// The template catalogue.
void registerTemplateRoutes(httplib::Server& http, Community& community);

} // namespace mirel::server
