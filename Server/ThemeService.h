#pragma once

#include "Kit/Core/Json.h"
#include "Server/CommunityData.h"

#include <cstdint>
#include <string>

namespace mirel::server {

// Themes: the index with the official area, following, the application to help run a theme
// and its review, and a theme's page (posts, essence, picture wall, members).
class ThemeService {
public:
    static constexpr std::size_t kPostPageSize = 20;
    static constexpr std::size_t kWallPageSize = 30;
    static constexpr std::size_t kMemberPageSize = 20;

    static kit::Json index(CommunityData& data, std::int64_t viewer);
    static kit::Json unfollowed(CommunityData& data, std::int64_t viewer);
    // A follow is charged to the user and `address` in the ledger; an unfollow credits it.
    static kit::Json follow(CommunityData& data, std::int64_t viewer, const std::string& address, std::int64_t themeId);
    static kit::Json unfollow(CommunityData& data, std::int64_t viewer, std::int64_t themeId);

    // A subject that holds this word passes at once (the sample server's review is a rule:
    // refused for a theme name in use or a reason under 30 characters, otherwise waiting on the
    // first status check and passed from the second on).
    static constexpr const char* kQuickPassWord = "秒过";

    struct Application {
        std::string name, qq, introduction, subject, reason;
    };
    // Each text of an application is held to a reply's length; one longer is told kTooLong.
    static constexpr std::size_t kMaxApplicationText = 1000;
    static constexpr const char* kTooLong = "申请内容太长了";
    // A user holds one application, charged in the ledger: a new one replaces the earlier one.
    static kit::Json apply(CommunityData& data, std::int64_t viewer, const std::string& address, const Application& application);
    static kit::Json applicationStatus(CommunityData& data, std::int64_t viewer);

    static kit::Json page(CommunityData& data, std::int64_t viewer, std::int64_t themeId, std::int64_t cursor, bool essenceOnly);
    static kit::Json wall(CommunityData& data, std::int64_t viewer, std::int64_t themeId, std::int64_t cursor);
    static kit::Json memberSummary(CommunityData& data, std::int64_t themeId);
    static kit::Json memberList(CommunityData& data, std::int64_t themeId, std::int64_t cursor);
};

} // namespace mirel::server
