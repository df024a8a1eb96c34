#include "Main/Network/FollowThemeHttpManager.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/Text.h"
#include "Main/Model/MemberListModel.h"
#include "Main/Network/ReplyReader.h"

namespace mirel {

namespace {

using Handler = std::function<void(const RequestResult&)>;

// Sends one request; whatever comes back reaches the handler once, as a reply or an error.
void send(const std::string& path, const Params& params, const std::string& method, Handler handler)
{
    CSNetWokingConnect::requestWithURLForHeader(path, params, method, ReplyReader::storedTicket(),
        [handler](const std::optional<kit::Json>& reply) {
            handler(reply && reply->is_object() ? RequestResult(*reply) : RequestResult(ReplyReader::unreadableReply()));
        },
        [handler](const NetError& error) { handler(RequestResult(error)); });
}

Params cursorParams(std::int64_t cursor)
{
    Params params;
    if (cursor != 0)
        params["last_id"] = std::to_string(static_cast<std::uint64_t>(cursor));
    return params;
}

// The reply a caller sees: the reply itself, or the failure dictionary after an error.
kit::Json replyOf(const RequestResult& result)
{
    return ReplyReader::failureDictionaryResult(result).reply();
}

bool succeeded(const RequestResult& result)
{
    return !result.isError() && ReplyReader::isSuccess(result.reply());
}

template<class T>
ModelList<T> models(const kit::Json& reply, const char* key, std::shared_ptr<T> (*make)(const kit::Json&))
{
    ModelList<T> list;
    for (const kit::Json& entry : kit::readList(reply, key)) {
        if (entry.is_object())
            list.push_back(make(entry));
    }
    return list;
}

} // namespace

void FollowThemeHttpManager::indexReply(const RequestResult& result, const IndexBlock& block)
{
    if (!block)
        return;
    if (!succeeded(result)) {
        block(false, std::nullopt, std::nullopt, replyOf(result));
        return;
    }
    const kit::Json& reply = result.reply();
    block(true, models(reply, "themes", &FindThemeModel::initWithDictionary), models(reply, "official", &ThemeAreaModel::initWithDictionary), reply);
}

void FollowThemeHttpManager::themesReply(const RequestResult& result, const ThemesBlock& block)
{
    if (!block)
        return;
    if (!succeeded(result)) {
        block(false, std::nullopt, replyOf(result));
        return;
    }
    block(true, models(result.reply(), "themes", &FindThemeModel::initWithDictionary), result.reply());
}

void FollowThemeHttpManager::doneReply(const RequestResult& result, const DoneBlock& block)
{
    if (block)
        block(succeeded(result), replyOf(result));
}

void FollowThemeHttpManager::applicationReply(const RequestResult& result, const ApplicationBlock& block)
{
    if (block)
        block(succeeded(result), kit::Json(), replyOf(result));
}

void FollowThemeHttpManager::statusReply(const RequestResult& result, const StatusBlock& block)
{
    if (!block)
        return;
    if (result.isError()) {
        block(-1, false, "网络错误", replyOf(result));
        return;
    }
    // The status and the reason are reported whatever "rt" says: a refusal carries them too.
    const kit::Json& reply = result.reply();
    block(kit::readInteger(reply, "status"), succeeded(result), kit::readText(reply, "rej"), reply);
}

void FollowThemeHttpManager::themePageReply(const RequestResult& result, const ThemePageBlock& block)
{
    if (!block)
        return;
    if (!succeeded(result)) {
        block(false, nullptr, std::nullopt, -1, replyOf(result));
        return;
    }
    const kit::Json& reply = result.reply();
    block(true, ThemeTopModel::initWithDictionary(kit::readObject(reply, "info")),
        models(reply, "list", &PostListModel::initWithDictionaryForThemeVC), ReplyReader::lastId(reply), reply);
}

void FollowThemeHttpManager::wallReply(const RequestResult& result, const WallBlock& block)
{
    if (!block)
        return;
    if (!succeeded(result)) {
        block(false, std::nullopt, -1, replyOf(result));
        return;
    }
    const kit::Json& reply = result.reply();
    block(true, models(reply, "wall", &NewPictureModel::initWithDictionary), ReplyReader::lastId(reply), reply);
}

void FollowThemeHttpManager::summaryReply(const RequestResult& result, const SummaryBlock& block)
{
    if (!block)
        return;
    if (!succeeded(result)) {
        block(false, std::nullopt, replyOf(result));
        return;
    }
    const kit::Json& reply = result.reply();
    MemberSummary groups;
    if (kit::jsonValue(reply, "c").is_object())
        groups.founder = MemberInfoModel::initWithDictionary(kit::jsonValue(reply, "c"));
    groups.administrators = MemberThemeModel::initWithDictionary(kit::readObject(reply, "a"));
    groups.administrators->memberLevel = 1;
    if (groups.founder)
        groups.administrators->memberArr.insert(groups.administrators->memberArr.begin(), groups.founder);
    groups.members = MemberThemeModel::initWithDictionary(kit::readObject(reply, "m"));
    groups.members->memberLevel = 0;
    block(true, groups, reply);
}

void FollowThemeHttpManager::memberListReply(const RequestResult& result, const MemberListBlock& block)
{
    if (!block)
        return;
    if (!succeeded(result)) {
        block(false, std::nullopt, -1, replyOf(result));
        return;
    }
    const kit::Json& reply = result.reply();
    auto members = MemberListModel::initWithDictionary(kit::readObject(reply, "m"), 0);
    std::shared_ptr<MemberModel> founder;
    if (kit::jsonValue(reply, "c").is_object()) {
        founder = MemberModel::initWithDictionary(kit::jsonValue(reply, "c"));
        founder->memberLevel = 2;
    }
    auto administrators = MemberListModel::initWithDictionary(kit::readObject(reply, "a"), 1);
    MemberSections sections;
    ModelList<MemberModel> first;
    if (founder)
        first.push_back(founder);
    first.insert(first.end(), administrators->memberArr.begin(), administrators->memberArr.end());
    if (!first.empty())
        sections.push_back(first);
    if (!members->memberArr.empty())
        sections.push_back(members->memberArr);
    block(true, sections, ReplyReader::lastId(reply), reply);
}

void FollowThemeHttpManager::getFollowThemeDataListWithBlock(IndexBlock block)
{
    send("area/theme/index", {}, "GET", [block](const RequestResult& r) { indexReply(r, block); });
}

void FollowThemeHttpManager::getUnFollowThemeDataListWithBlock(ThemesBlock block)
{
    send("theme/follow/list/un", {}, "GET", [block](const RequestResult& r) { themesReply(r, block); });
}

void FollowThemeHttpManager::followThemeDoneWithThemeID(std::int64_t themeID, DoneBlock withBlock)
{
    send(kit::format("theme/follow/%lld/add", themeID), {}, "POST", [withBlock](const RequestResult& r) { doneReply(r, withBlock); });
}

void FollowThemeHttpManager::deleteThemeDoneWithThemeID(std::int64_t themeID, DoneBlock withBlock)
{
    send(kit::format("theme/follow/%lld/del", themeID), {}, "POST", [withBlock](const RequestResult& r) { doneReply(r, withBlock); });
}

void FollowThemeHttpManager::establishThemeDoneWithThemeName(const std::string& themeName, const std::string& withQQ,
    const std::string& withIntroduction, const std::string& withSubject, const std::string& withReason, ApplicationBlock withBlock)
{
    Params params{{"name", themeName}, {"qq", withQQ}, {"introduction", withIntroduction}, {"subject", withSubject}, {"reason", withReason}};
    send("activity/assist_admin/information", params, "POST", [withBlock](const RequestResult& r) { applicationReply(r, withBlock); });
}

void FollowThemeHttpManager::checkinRejectStatusWithBlock(StatusBlock block)
{
    send("activity/assist_admin/checkin_status", {}, "GET", [block](const RequestResult& r) { statusReply(r, block); });
}

void FollowThemeHttpManager::getAllFollowThemeWithThemeId(std::int64_t themeId, std::int64_t withLastId, ThemePageBlock WithBlock)
{
    send(kit::format("theme/%lld/topic/home", themeId), cursorParams(withLastId), "GET",
        [WithBlock](const RequestResult& r) { themePageReply(r, WithBlock); });
}

void FollowThemeHttpManager::getEssenceFollowThemeWithThemeId(std::int64_t themeId, std::int64_t withLastId, ThemePageBlock WithBlock)
{
    send(kit::format("theme/%lld/topic/essence", themeId), cursorParams(withLastId), "GET",
        [WithBlock](const RequestResult& r) { themePageReply(r, WithBlock); });
}

void FollowThemeHttpManager::getWallPicFollowThemeWithThemeId(std::int64_t themeId, std::int64_t withLastId, WallBlock WithBlock)
{
    send(kit::format("theme/%lld/emotion/wall", themeId), cursorParams(withLastId), "GET",
        [WithBlock](const RequestResult& r) { wallReply(r, WithBlock); });
}

void FollowThemeHttpManager::getMembercSummaryFollowThemeWithThemeId(std::int64_t themeId, SummaryBlock WithBlock)
{
    send(kit::format("theme/%lld/member/summary", themeId), {}, "GET", [WithBlock](const RequestResult& r) { summaryReply(r, WithBlock); });
}

void FollowThemeHttpManager::getMembercListFollowThemeWithThemeId(std::int64_t themeId, std::int64_t withLastId, MemberListBlock WithBlock)
{
    send(kit::format("theme/%lld/member/list", themeId), cursorParams(withLastId), "GET",
        [WithBlock](const RequestResult& r) { memberListReply(r, WithBlock); });
}

} // namespace mirel
