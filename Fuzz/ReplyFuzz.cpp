// libFuzzer entry: any reply of the server, well-formed or not, goes through every model and
// every request wrapper's reply handling without a crash, a hang or a wrong type stored. Each
// callback must come exactly once.
#include "Kit/Core/Json.h"
#include "Kit/Core/JsonModel.h"
#include "Main/Model/AnnounceModel.h"
#include "Main/Model/CategoryCoverModel.h"
#include "Main/Model/CategoryHotModel.h"
#include "Main/Model/CategoryPageModel.h"
#include "Main/Model/CategoryTemplateModel.h"
#include "Main/Model/CategoryTopModel.h"
#include "Main/Model/ClasInfoModel.h"
#include "Main/Model/DisCussPostTopModel.h"
#include "Main/Model/FeedBackModel.h"
#include "Main/Model/FindThemeModel.h"
#include "Main/Model/HotSearchModel.h"
#include "Main/Model/MemberInfoModel.h"
#include "Main/Model/MemberListModel.h"
#include "Main/Model/MemberModel.h"
#include "Main/Model/MemberThemeModel.h"
#include "Main/Model/NewPictureModel.h"
#include "Main/Model/PostListModel.h"
#include "Main/Model/TemplateModel.h"
#include "Main/Model/ThemeAreaModel.h"
#include "Main/Model/ThemeTopModel.h"
#include "Main/Model/TopPostModel.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/CategoryRequestNetwork.h"
#include "Main/Network/DuelIngModel.h"
#include "Main/Network/DuelingDetailModel.h"
#include "Main/Network/DuelingDetailRequestNetwork.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Network/PostbbsModel.h"
#include "Main/Network/ReplyReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace mirel;
using kit::Json;

namespace {

// Callbacks counted since the last check. Each check leaves it at zero for the next reply
// function.
int g_calls = 0;

// A callback of any shape that counts itself.
struct Count {
    // Takes arguments of any number and type, so one callback fits every reply function. The count
    // is kept outside the object, so copies of the callback add to the same number.
    template<class... Args>
    void operator()(Args&&...) const { ++g_calls; }
};

// Aborts on no call as well as on two or more. It runs as soon as the reply function has returned,
// so a callback put off until later would count as missing.
void expectOneCall()
{
    if (g_calls != 1)
        std::abort();
    g_calls = 0;
}

// Gives one value to each model's reader, whatever its type: the root of a reply may be a list, a
// number or null. The results are dropped, since reading them without a crash is what is tried
// here.
void models(const Json& value)
{
    TemplateModel::initWithDictionary(value);
    CategoryHotModel::initWithDictionary(value);
    CategoryTemplateModel::initWithDictionary(value);
    CategoryPageModel::initWithDictionary(value);
    CategoryCoverModel::initWithDictionary(value);
    CategoryTopModel::initWithDictionary(value);
    HotSearchModel::initWithDictionary(value);
    ClasInfoModel::initWithDictionary(value);
    PostListModel::initWithDictionary(value);
    PostListModel::initWithDictionaryForThemeVC(value);
    PostListModel::initWithDictionaryForLeaderEssence(value);
    ThemeTopModel::initWithDictionary(value);
    ThemeAreaModel::initWithDictionary(value);
    FindThemeModel::initWithDictionary(value);
    MemberInfoModel::initWithDictionary(value);
    MemberModel::initWithDictionary(value);
    MemberThemeModel::initWithDictionary(value);
    MemberListModel::initWithDictionary(value, 2);
    NewPictureModel::initWithDictionary(value);
    FeedBackModel::initWithDictionary(value);
    AnnounceModel::initWithDictionary(value);
    TopPostModel::initWithDictionary(value);
    UserInfoModel::fromDictionary(value);
    // This model is filled in place, so it needs an object first, unlike the static readers above.
    DisCussPostTopModel heading;
    heading.initWithDictionary(value);
}

// Runs one result through the reply functions in turn. The check follows each call that takes a
// callback and is not left to the end, where a callback missing from one function and doubled in
// another would add up to the right total.
void wrappers(const ReplyResult& result)
{
    CategoryRequestNetwork::listReply<CategoryPageModel>(result, "cls_list", Count());
    expectOneCall();
    CategoryRequestNetwork::listReply<TemplateModel>(result, "templates", Count());
    expectOneCall();
    // The same key as in the call before, read into another model.
    CategoryRequestNetwork::listReply<CategoryHotModel>(result, "templates", Count());
    expectOneCall();
    CategoryRequestNetwork::listReply<CategoryTemplateModel>(result, "news", Count());
    expectOneCall();
    CategoryRequestNetwork::labelHomeReply(result, Count());
    expectOneCall();
    CategoryRequestNetwork::clickReply(result, Count());
    expectOneCall();

    FollowThemeHttpManager::indexReply(result, Count());
    expectOneCall();
    FollowThemeHttpManager::themesReply(result, Count());
    expectOneCall();
    FollowThemeHttpManager::doneReply(result, Count());
    expectOneCall();
    FollowThemeHttpManager::applicationReply(result, Count());
    expectOneCall();
    FollowThemeHttpManager::statusReply(result, Count());
    expectOneCall();
    FollowThemeHttpManager::themePageReply(result, Count());
    expectOneCall();
    FollowThemeHttpManager::wallReply(result, Count());
    expectOneCall();
    FollowThemeHttpManager::summaryReply(result, Count());
    expectOneCall();
    FollowThemeHttpManager::memberListReply(result, Count());
    expectOneCall();

    // Three forms, each with the flag off and on, make six calls, and each has its own check.
    for (auto form : {DuelingDetailModel::PageForm::Current, DuelingDetailModel::PageForm::Older, DuelingDetailModel::PageForm::OlderFurther}) {
        for (bool turn : {false, true}) {
            DuelingDetailModel::threadPageReply(result, form, turn, Count());
            expectOneCall();
        }
    }
    DuelingDetailModel::announceReply(result, Count());
    expectOneCall();

    DuelingDetailRequestNetwork::firstPageReply(result, Count());
    expectOneCall();
    DuelingDetailRequestNetwork::morePageReply(result, 1, 2, Count());
    expectOneCall();
    DuelingDetailRequestNetwork::likeReply(result, Count());
    expectOneCall();

    using Rules = DuelIngModel::FeedRules;
    // Three sets of rules and not every combination: no pinned source, activities choice or user
    // record choice comes up twice among them.
    for (auto rules : {Rules{DuelIngModel::PinnedSource::Sticky, DuelIngModel::Activities::FirstPage, DuelIngModel::UserRecord::WhenPresent, true},
             Rules{DuelIngModel::PinnedSource::Session, DuelIngModel::Activities::Essence, DuelIngModel::UserRecord::None, false},
             Rules{DuelIngModel::PinnedSource::Top, DuelIngModel::Activities::None, DuelIngModel::UserRecord::Always, false}}) {
        auto page = DuelIngModel::readFeed(result, rules);
        // readFeed returns its page and takes no callback, so the page itself is checked. It must
        // agree with isSuccess about the same result, and a successful page must hold an array,
        // even an empty one. The list of a failed page is not looked at.
        if (page.success != ReplyReader::isSuccess(result) || (page.success && !page.list.is_array()))
            std::abort();
    }
    DuelIngModel::hintReply(result, Count());
    expectOneCall();

    PostbbsModel::commonReply(result, Count());
    expectOneCall();
    PostbbsModel::newPostReply(result, Count());
    expectOneCall();
}

// Every dictionary inside the reply goes through the models too, as the lists' entries would.
void walk(const Json& value, int depth)
{
    // Bounds the recursion on deeply nested input. The root is at depth 0, so values at depths 0
    // to 6 are visited and whatever lies deeper is left alone.
    if (depth > 6)
        return;
    if (value.is_object()) {
        models(value);
        for (auto& [key, item] : value.items())
            walk(item, depth + 1);
    } else if (value.is_array()) {
        // An array is only searched, not given to the models itself: in [[{}]] the outer array is
        // at depth 0, the inner one at 1, and the object reaches the models at 2.
        for (auto& item : value)
            walk(item, depth + 1);
    }
}

} // namespace

// Input that parses takes three routes: its root through the models, its nested dictionaries
// through them again, and the whole as a reply through the wrappers. libFuzzer calls this many
// times in one process, so the count must be zero again on return; the last check in the wrappers
// sees to that.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The bytes do not end with a zero, so only the size bounds the text.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = kit::parseJson(text);
    if (!parsed) {
        // What the request layer hands on for a body it cannot read: no reply at all.
        wrappers(ReplyReader::resultOf(std::nullopt));
        // Returning 0 and not -1 lets libFuzzer keep unreadable inputs that reach new code.
        return 0;
    }
    // Covers a root that is not an object, which walk would not pass to the models. A root object
    // goes through them twice, here and in walk.
    models(*parsed);
    walk(*parsed, 0);
    wrappers(ReplyReader::resultOf(*parsed));
    return 0;
}
