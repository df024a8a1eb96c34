#pragma once

namespace httplib { class Server; }

namespace mirel::server {

class Community;

// Themes: the index, following, the application to help run one, a theme's page, picture wall and members.
void registerThemeRoutes(httplib::Server& http, Community& community);

} // namespace mirel::server
