#pragma once

#include "Kit/Core/Json.h"
#include "Main/Model/FindThemeModel.h"
#include "Main/Model/MemberInfoModel.h"
#include "Main/Model/MemberModel.h"
#include "Main/Model/MemberThemeModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/NewPictureModel.h"
#include "Main/Model/PostListModel.h"
#include "Main/Model/ThemeAreaModel.h"
#include "Main/Model/ThemeTopModel.h"
#include "Main/Network/ServerReply.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

// Requests of the themes. Their callers only ever read "rt" and "message": a transport failure
// (or an unreadable reply) arrives as the dictionary {"message": "错误：<description>", "rt": 0}.
// Every request ends in exactly one callback, on the main thread; lists are absent after a
// failure.
class FollowThemeHttpManager {
public:
    // The member summary's three groups: the founder, the administrators (the founder first
    // among them) and the members.
    struct MemberSummary {
        std::shared_ptr<MemberInfoModel> founder;
        std::shared_ptr<MemberThemeModel> administrators;
        std::shared_ptr<MemberThemeModel> members;
    };
    using MemberSections = std::vector<ModelList<MemberModel>>;

    using IndexBlock = std::function<void(bool success, const std::optional<ModelList<FindThemeModel>>& themes,
        const std::optional<ModelList<ThemeAreaModel>>& official, const kit::Json& reply)>;
    using ThemesBlock = std::function<void(bool success, const std::optional<ModelList<FindThemeModel>>& themes, const kit::Json& reply)>;
    using DoneBlock = std::function<void(bool success, const kit::Json& reply)>;
    // The application has no data of its own to hand back: the second argument is always null.
    using ApplicationBlock = std::function<void(bool success, const kit::Json& nothing, const kit::Json& reply)>;
    // status: 0 passed, 1 refused (the reason in rej), 2 waiting; -1 when the request failed or
    // the reply holds no usable "status".
    using StatusBlock = std::function<void(long status, bool success, const std::string& rej, const kit::Json& reply)>;
    using ThemePageBlock = std::function<void(bool success, const std::shared_ptr<ThemeTopModel>& head,
        const std::optional<ModelList<PostListModel>>& posts, std::int64_t lastId, const kit::Json& reply)>;
    using WallBlock = std::function<void(bool success, const std::optional<ModelList<NewPictureModel>>& pictures,
        std::int64_t lastId, const kit::Json& reply)>;
    using SummaryBlock = std::function<void(bool success, const std::optional<MemberSummary>& groups, const kit::Json& reply)>;
    using MemberListBlock = std::function<void(bool success, const std::optional<MemberSections>& sections, std::int64_t lastId,
        const kit::Json& reply)>;

    // GET "area/theme/index": the followed themes and the official area.
    static void getFollowThemeDataListWithBlock(IndexBlock block);
    // GET "theme/follow/list/un": the themes the user does not follow yet.
    static void getUnFollowThemeDataListWithBlock(ThemesBlock block);
    // POST "theme/follow/<id>/add" and ".../del", no parameters. A theme already followed is
    // refused with "不可重复关注".
    static void followThemeDoneWithThemeID(std::int64_t themeID, DoneBlock withBlock);
    static void deleteThemeDoneWithThemeID(std::int64_t themeID, DoneBlock withBlock);
    // POST "activity/assist_admin/information" with the five texts.
    static void establishThemeDoneWithThemeName(const std::string& themeName, const std::string& withQQ,
        const std::string& withIntroduction, const std::string& withSubject, const std::string& withReason, ApplicationBlock withBlock);
    // GET "activity/assist_admin/checkin_status".
    static void checkinRejectStatusWithBlock(StatusBlock block);
    // GET "theme/<id>/topic/home" and ".../topic/essence", "last_id" when the cursor is not 0.
    static void getAllFollowThemeWithThemeId(std::int64_t themeId, std::int64_t withLastId, ThemePageBlock WithBlock);
    static void getEssenceFollowThemeWithThemeId(std::int64_t themeId, std::int64_t withLastId, ThemePageBlock WithBlock);
    // GET "theme/<id>/emotion/wall".
    static void getWallPicFollowThemeWithThemeId(std::int64_t themeId, std::int64_t withLastId, WallBlock WithBlock);
    // GET "theme/<id>/member/summary".
    static void getMembercSummaryFollowThemeWithThemeId(std::int64_t themeId, SummaryBlock WithBlock);
    // GET "theme/<id>/member/list": sections of the founder with the administrators, and of the members.
    static void getMembercListFollowThemeWithThemeId(std::int64_t themeId, std::int64_t withLastId, MemberListBlock WithBlock);

    // The reply handling, callable without the network (tests, the reply fuzzer). A failure
    // without a reply is passed as an error result.
    static void indexReply(const ReplyResult& result, const IndexBlock& block);
    static void themesReply(const ReplyResult& result, const ThemesBlock& block);
    static void doneReply(const ReplyResult& result, const DoneBlock& block);
    static void applicationReply(const ReplyResult& result, const ApplicationBlock& block);
    static void statusReply(const ReplyResult& result, const StatusBlock& block);
    static void themePageReply(const ReplyResult& result, const ThemePageBlock& block);
    static void wallReply(const ReplyResult& result, const WallBlock& block);
    static void summaryReply(const ReplyResult& result, const SummaryBlock& block);
    static void memberListReply(const ReplyResult& result, const MemberListBlock& block);

private:
    // doneReply, then the square's theme lists told of a follow or an unfollow the server took.
    static void followChangeReply(const ReplyResult& result, const DoneBlock& block);
};

} // namespace mirel
