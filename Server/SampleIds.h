#pragma once

#include <cstdint>

// Ids of the sample community (Server/Fixtures/community.json) that tests, benches and people
// trying the app name. The seed is fixed, so these stay what they are; a change to the seed that
// moves one changes it here too.
namespace mirel::server::sample {

// The big theme "猫猫表情屋": 36 posts (21 essence, 3 pinned), a founder, 3 administrators and
// 51 members, three of them silenced.
inline constexpr std::int64_t kBigTheme = 3;
inline constexpr std::int64_t kBigThemeFounder = 10029;
inline constexpr std::int64_t kBigThemeAdmin = 10009;
inline constexpr std::int64_t kBigThemeMember = 10032;      // an ordinary member, not silenced
inline constexpr std::int64_t kBigThemeMutedMember = 10033; // silenced for about 39 days
inline constexpr std::int64_t kBigThemeMemberCount = 51;     // ordinary members, founder and administrators apart

// Devices that sign in as those users (the app's device id is its advertising identifier).
inline constexpr const char* kFounderDevice = "00000000-0000-4000-8000-000000010029";
inline constexpr const char* kAdminDevice = "00000000-0000-4000-8000-000000010009";
inline constexpr const char* kMemberDevice = "00000000-0000-4000-8000-000000010032";
inline constexpr const char* kMutedMemberDevice = "00000000-0000-4000-8000-000000010033";

// Long threads of the big theme, each several pages in every order.
inline constexpr std::int64_t kLongDuel = 1786000000000003000;       // picture duel, 90 replies
inline constexpr std::int64_t kLongDiscussion = 1786000000000003100; // discussion, 84 replies of text, pictures or both
inline constexpr std::int64_t kLongRequest = 1786000000000003200;    // request for pictures, 76 replies

// The square's pinned posts, in the order shown: the first opens as a discussion, the second as
// a picture duel. Both also answer as announcements.
inline constexpr std::int64_t kStickyDiscussion = 1786000000000002530;
inline constexpr std::int64_t kStickyDuel = 1786000000000002540;
// The square's three activities, each a picture duel of its own.
inline constexpr std::int64_t kActivityTopics[] = {1786000000000002500, 1786000000000002510, 1786000000000002520};

// "表情大家庭": a founder, 2 administrators and 45 members, so its member list takes three
// pages (20, 20 and 5 members); nobody else follows it, and none of the devices below is in it.
inline constexpr std::int64_t kCrowdTheme = 16;
inline constexpr std::int64_t kCrowdThemeFounder = 10057;
inline constexpr std::int64_t kCrowdThemeMemberCount = 45;

// The official theme "斗图广场".
inline constexpr std::int64_t kOfficialTheme = 1;

} // namespace mirel::server::sample
