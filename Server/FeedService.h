#pragma once

#include "Kit/Core/Json.h"
#include "Server/CommunityData.h"

#include <cstdint>

namespace mirel::server {

// The duel square's feeds, the new-message markers and the newest-pictures feed. Each answer
// is the whole reply; lists page by "last_id" (posts and pictures newest first, -1 after the
// last page). The viewer never sees posts of users they blocked or pictures they blocked.
class FeedService {
public:
    static constexpr std::size_t kPostPageSize = 20;
    static constexpr std::size_t kPicturePageSize = 30;

    // Every post of the square: "list", "act" (activities, first page only), "sticky" and "top"
    // (the pinned announcements), "user_info", "last_id".
    static kit::Json plaza(CommunityData& data, std::int64_t viewer, std::int64_t cursor);
    // Essence posts (marked fine), with the activities on the first page.
    static kit::Json essence(CommunityData& data, std::int64_t viewer, std::int64_t cursor);
    // Recommended posts (the liked ones), with "sticky", "top", activities and "user_info".
    static kit::Json recommended(CommunityData& data, std::int64_t viewer, std::int64_t cursor);
    // The markers: "last_rid" (the newest leaders' pick, first of the recommended feed),
    // "last_fid" (the newest essence post), "last_tid" (the newest picture of the
    // newest-pictures feed), each as the viewer sees that feed.
    static kit::Json messageMarkers(CommunityData& data, std::int64_t viewer);
    // "news": pictures newest first, each {"id", "url"}.
    static kit::Json newestPictures(CommunityData& data, std::int64_t viewer, std::int64_t cursor);

    // One post as the post lists show it (short keys).
    static kit::Json postItem(const CommunityData& data, const PostRecord& post, std::int64_t viewer, bool forTheme);
};

} // namespace mirel::server
