#pragma once

#include "Kit/Core/Json.h"
#include "Server/CommunityData.h"

#include <cstdint>
#include <string>

namespace mirel::server {

// The pages of one thread: the duel page (the starter's post as the first floor, then the
// replies), its older "jpost" form, the pinned announcements, the discussion pages in posting
// order or by heat or time, and likes.
class ThreadService {
public:
    static constexpr std::size_t kPageSize = 20;

    // theme/topic/<id>: backward asks for the newest replies first.
    static kit::Json duelPage(CommunityData& data, std::int64_t viewer, std::int64_t topicId, bool backward, std::int64_t cursor);
    // bbs/jpost/<id> (first page, cursor 0) and bbs/jpost/<id>/comment: turn asks for posting order.
    static kit::Json jpostPage(CommunityData& data, std::int64_t viewer, std::int64_t topicId, bool turn, std::int64_t cursor);
    static kit::Json announcement(CommunityData& data, std::int64_t announcementId);
    // theme/topic/<id>/new_type (order 0: posting order) and theme/topic/<id>/seek (1 by heat, 2 newest first).
    static kit::Json discussionPage(CommunityData& data, std::int64_t viewer, std::int64_t topicId, long order, std::int64_t cursor);
    // A like is charged to the user and `address` in the ledger; taking it back credits it.
    static kit::Json like(CommunityData& data, std::int64_t viewer, const std::string& address, std::int64_t themeId, std::int64_t topicId,
        std::int64_t commentId, bool isComment, bool liked);
};

} // namespace mirel::server
