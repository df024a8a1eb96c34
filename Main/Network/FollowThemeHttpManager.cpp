/*
 * Requests theme lists, follow changes, theme pages, member lists and the application to run a
 * theme, and turns the replies into models for the caller's callback. Each request method hands
 * its reply to a static reply method, and several requests share one where the replies have the
 * same shape. Most of these methods deal with failure first and then build models from the reply.
 * followChangeReply goes further and posts a notification after a successful change. No state is
 * kept here; paged requests take their cursor from the caller.
 */
#include "Main/Network/FollowThemeHttpManager.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Main/Foundation/Registry.h"
#include "Main/Model/MemberListModel.h"
#include "Main/Network/ReplyReader.h"

#include <climits>

namespace mirel {

namespace {

// One place for the cursor form, so the paged requests of this class all encode their cursor in
// the same way.
Params cursorParams(std::int64_t cursor)
{
    return ReplyReader::cursorParams(cursor, ReplyReader::CursorForm::Unsigned);
}

} // namespace

void FollowThemeHttpManager::indexReply(const ReplyResult& result, const IndexBlock& block)
{
    // The extra arguments fill the callback's places between success and reply when the request
    // failed: here, no themes and no official areas.
    if (ReplyReader::reportedFailure(result, block, std::nullopt, std::nullopt))
        return;
    const kit::Json& reply = ReplyReader::replyOf(result);
    block(true, readModels<FindThemeModel>(reply, "themes"), readModels<ThemeAreaModel>(reply, "official"), reply);
}

void FollowThemeHttpManager::themesReply(const ReplyResult& result, const ThemesBlock& block)
{
    if (ReplyReader::reportedFailure(result, block, std::nullopt))
        return;
    block(true, readModels<FindThemeModel>(ReplyReader::replyOf(result), "themes"), ReplyReader::replyOf(result));
}

// Calls back on success and failure alike, with the dictionary form of the result, so the caller
// can read a message from it.
void FollowThemeHttpManager::doneReply(const ReplyResult& result, const DoneBlock& block)
{
    if (block)
        block(ReplyReader::isSuccess(result), ReplyReader::dictionaryOf(result));
}

// Used for both following and unfollowing. The block may be empty: the notification is still
// posted when the server accepted the change.
void FollowThemeHttpManager::followChangeReply(const ReplyResult& result, const DoneBlock& block)
{
    // Runs the caller's block first, so work it queues on the main loop stands ahead of the
    // notification posted below.
    doneReply(result, block);
    // Whoever asked (a theme's page, the theme finder, a thread's composer), the square's theme
    // lists learn of every follow the server took, even once the asking screen has gone. Posted a
    // turn later, so what the caller's callback queued for its own models lands first.
    if (ReplyReader::isSuccess(result))
        kit::dispatchMainAsync([] { kit::NotificationCenter::defaultCenter().post(Notifications::UpdateThemeListTableView); });
}

// The middle argument is a null JSON value on success and failure alike; the reply is in the last
// one.
void FollowThemeHttpManager::applicationReply(const ReplyResult& result, const ApplicationBlock& block)
{
    if (block)
        block(ReplyReader::isSuccess(result), kit::Json(), ReplyReader::dictionaryOf(result));
}

void FollowThemeHttpManager::statusReply(const ReplyResult& result, const StatusBlock& block)
{
    if (!block)
        return;
    // Only a transport failure ends here, with the fixed text as its reason. A refusal has a reply
    // and goes on to the code below.
    if (ReplyReader::isError(result)) {
        block(-1, false, "网络错误", ReplyReader::dictionaryOf(result));
        return;
    }
    // The status and the reason are reported whatever "rt" says: a refusal carries them too.
    // A reply without a usable status (a "login first" refusal among them) is no status at all,
    // -1, never 0, which would read as a passed application.
    const kit::Json& reply = ReplyReader::replyOf(result);
    // Holds no value when the status is missing or can't be read as an integer, which keeps that
    // case apart from a real 0.
    auto status = kit::jsonToInt64(kit::jsonValue(reply, "status"));
    // The range test matters where long has 32 bits: a status of 3000000000 would not fit there
    // and becomes -1 instead of a wrapped number. Where long has 64 bits the test always passes.
    long shown = status && *status >= LONG_MIN && *status <= LONG_MAX ? static_cast<long>(*status) : -1;
    // Status and success are independent: a refusal with status 1 arrives as 1 and false, together
    // with its reason.
    block(shown, ReplyReader::isSuccess(result), kit::readText(reply, "rej"), reply);
}

// Shared by the home and essence pages. On failure the callback gets a null theme, no posts and a
// last id of -1, so it must test success before using the theme.
void FollowThemeHttpManager::themePageReply(const ReplyResult& result, const ThemePageBlock& block)
{
    if (ReplyReader::reportedFailure(result, block, nullptr, std::nullopt, -1))
        return;
    const kit::Json& reply = ReplyReader::replyOf(result);
    // The posts are built with a converter of their own, initWithDictionaryForThemeVC, in place of
    // the default that the other lists here use.
    block(true, ThemeTopModel::initWithDictionary(kit::readObject(reply, "info")),
        readModels<PostListModel>(reply, "list", &PostListModel::initWithDictionaryForThemeVC), ReplyReader::lastId(reply), reply);
}

// On failure the list is nullopt and the last id -1; on success the list is set, and the cursor is
// taken from the reply.
void FollowThemeHttpManager::wallReply(const ReplyResult& result, const WallBlock& block)
{
    if (ReplyReader::reportedFailure(result, block, std::nullopt, -1))
        return;
    const kit::Json& reply = ReplyReader::replyOf(result);
    block(true, readModels<NewPictureModel>(reply, "wall"), ReplyReader::lastId(reply), reply);
}

// Sorts the summary into founder, administrators and members, read from the keys "c", "a" and "m".
void FollowThemeHttpManager::summaryReply(const ReplyResult& result, const SummaryBlock& block)
{
    if (ReplyReader::reportedFailure(result, block, std::nullopt))
        return;
    const kit::Json& reply = ReplyReader::replyOf(result);
    MemberSummary groups;
    // Without an object under "c" the founder stays null, and the administrators are listed
    // without one.
    if (kit::jsonValue(reply, "c").is_object())
        groups.founder = MemberInfoModel::initWithDictionary(kit::jsonValue(reply, "c"));
    groups.administrators = MemberThemeModel::initWithDictionary(kit::readObject(reply, "a"));
    groups.administrators->memberLevel = 1;
    // The founder goes in front of the administrators and also stays in groups.founder, so code
    // that counts both counts the founder twice. With two administrators, memberArr holds three
    // entries.
    if (groups.founder)
        groups.administrators->memberArr.insert(groups.administrators->memberArr.begin(), groups.founder);
    groups.members = MemberThemeModel::initWithDictionary(kit::readObject(reply, "m"));
    groups.members->memberLevel = 0;
    block(true, groups, reply);
}

// Builds the sections of the member list: founder and administrators together in one, ordinary
// members in the next.
void FollowThemeHttpManager::memberListReply(const ReplyResult& result, const MemberListBlock& block)
{
    if (ReplyReader::reportedFailure(result, block, std::nullopt, -1))
        return;
    const kit::Json& reply = ReplyReader::replyOf(result);
    auto members = MemberListModel::initWithDictionary(kit::readObject(reply, "m"), 0);
    std::shared_ptr<MemberModel> founder;
    if (kit::jsonValue(reply, "c").is_object()) {
        founder = MemberModel::initWithDictionary(kit::jsonValue(reply, "c"));
        // Set by hand because the founder is built alone, outside a MemberListModel. The lists for
        // administrators and members are created with 1 and 0.
        founder->memberLevel = 2;
    }
    auto administrators = MemberListModel::initWithDictionary(kit::readObject(reply, "a"), 1);
    // Empty sections are left out, so there may be none, one or two. A founder, three
    // administrators and five members give sections of 4 and 5. A page holding only members gives
    // a single section, so index 0 doesn't always mean the administrators.
    MemberSections sections;
    ModelList<MemberModel> first;
    if (founder)
        first.push_back(founder);
    // Appended after the founder, which keeps the founder first in the section.
    first.insert(first.end(), administrators->memberArr.begin(), administrators->memberArr.end());
    if (!first.empty())
        sections.push_back(first);
    if (!members->memberArr.empty())
        sections.push_back(members->memberArr);
    // The cursor comes from the reply as a whole, not from the last row shown, so it doesn't
    // depend on how the sections were put together.
    block(true, sections, ReplyReader::lastId(reply), reply);
}

// The block is captured by value, here and in the requests below, because the reply arrives after
// the method has returned.
void FollowThemeHttpManager::getFollowThemeDataListWithBlock(IndexBlock block)
{
    ReplyReader::requestApi("area/theme/index", {}, "GET", [block](const ReplyResult& r) { indexReply(r, block); });
}

void FollowThemeHttpManager::getUnFollowThemeDataListWithBlock(ThemesBlock block)
{
    ReplyReader::requestApi("theme/follow/list/un", {}, "GET", [block](const ReplyResult& r) { themesReply(r, block); });
}

void FollowThemeHttpManager::followThemeDoneWithThemeID(std::int64_t themeID, DoneBlock withBlock)
{
    ReplyReader::requestApi(kit::format("theme/follow/%lld/add", themeID), {}, "POST", [withBlock](const ReplyResult& r) { followChangeReply(r, withBlock); });
}

// Goes through followChangeReply like the follow request, so theme lists are told of an unfollow
// too.
void FollowThemeHttpManager::deleteThemeDoneWithThemeID(std::int64_t themeID, DoneBlock withBlock)
{
    ReplyReader::requestApi(kit::format("theme/follow/%lld/del", themeID), {}, "POST", [withBlock](const ReplyResult& r) { followChangeReply(r, withBlock); });
}

void FollowThemeHttpManager::establishThemeDoneWithThemeName(const std::string& themeName, const std::string& withQQ,
    const std::string& withIntroduction, const std::string& withSubject, const std::string& withReason, ApplicationBlock withBlock)
{
    // The fields are sent as given, with no test for empty ones; a caller that requires a field
    // has to check it beforehand.
    Params params{{"name", themeName}, {"qq", withQQ}, {"introduction", withIntroduction}, {"subject", withSubject}, {"reason", withReason}};
    ReplyReader::requestApi("activity/assist_admin/information", params, "POST", [withBlock](const ReplyResult& r) { applicationReply(r, withBlock); });
}

void FollowThemeHttpManager::checkinRejectStatusWithBlock(StatusBlock block)
{
    ReplyReader::requestApi("activity/assist_admin/checkin_status", {}, "GET", [block](const ReplyResult& r) { statusReply(r, block); });
}

// Differs from the essence request only in its path. A cursor from one list should not be passed
// to the other, as each pages through its own topics.
void FollowThemeHttpManager::getAllFollowThemeWithThemeId(std::int64_t themeId, std::int64_t withLastId, ThemePageBlock WithBlock)
{
    ReplyReader::requestApi(kit::format("theme/%lld/topic/home", themeId), cursorParams(withLastId), "GET",
        [WithBlock](const ReplyResult& r) { themePageReply(r, WithBlock); });
}

void FollowThemeHttpManager::getEssenceFollowThemeWithThemeId(std::int64_t themeId, std::int64_t withLastId, ThemePageBlock WithBlock)
{
    ReplyReader::requestApi(kit::format("theme/%lld/topic/essence", themeId), cursorParams(withLastId), "GET",
        [WithBlock](const ReplyResult& r) { themePageReply(r, WithBlock); });
}

void FollowThemeHttpManager::getWallPicFollowThemeWithThemeId(std::int64_t themeId, std::int64_t withLastId, WallBlock WithBlock)
{
    ReplyReader::requestApi(kit::format("theme/%lld/emotion/wall", themeId), cursorParams(withLastId), "GET",
        [WithBlock](const ReplyResult& r) { wallReply(r, WithBlock); });
}

// Takes no cursor, since the summary is a single reply; paging through the members is done by
// getMembercListFollowThemeWithThemeId.
void FollowThemeHttpManager::getMembercSummaryFollowThemeWithThemeId(std::int64_t themeId, SummaryBlock WithBlock)
{
    ReplyReader::requestApi(kit::format("theme/%lld/member/summary", themeId), {}, "GET", [WithBlock](const ReplyResult& r) { summaryReply(r, WithBlock); });
}

void FollowThemeHttpManager::getMembercListFollowThemeWithThemeId(std::int64_t themeId, std::int64_t withLastId, MemberListBlock WithBlock)
{
    // Each page is split into sections on its own, so a caller that joins pages has to merge the
    // member sections itself.
    ReplyReader::requestApi(kit::format("theme/%lld/member/list", themeId), cursorParams(withLastId), "GET",
        [WithBlock](const ReplyResult& r) { memberListReply(r, WithBlock); });
}

} // namespace mirel
