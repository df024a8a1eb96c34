/*
 * Sends the template catalogue's requests and turns the replies into model lists for the caller's
 * block. A request method builds the path and parameters and hands them to
 * ReplyReader::requestApi, the plain list requests through the shared requestList. The answer then
 * comes back to listReply, labelHomeReply or clickReply, which decide what the block receives.
 * Nothing is kept between calls, so the requests depend on no order among themselves.
 */
#include "Main/Network/CategoryRequestNetwork.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/Text.h"
#include "Main/Network/ReplyReader.h"

namespace mirel {

namespace {

template<class T>
void requestList(const std::string& path, const Params& params, const char* key, CategoryRequestNetwork::ListBlock<T> block)
{
    // The lambda keeps the bare key pointer until the reply arrives, so the key must outlive the
    // request; the callers here pass string literals.
    ReplyReader::requestApi(path, params, "GET", [block, key](const ReplyResult& result) { CategoryRequestNetwork::listReply<T>(result, key, block); });
}

} // namespace

template<class T>
void CategoryRequestNetwork::listReply(const ReplyResult& result, const char* key, const ListBlock<T>& block)
{
    // Calling an empty std::function throws, so a request made without a block ends here before
    // its reply is read.
    if (!block)
        return;
    if (!ReplyReader::isSuccess(result)) {
        // An absent list marks a failure, while a success whose reply has no entries gives an
        // empty one; callers can tell the two apart.
        block(std::nullopt, result);
        return;
    }
    block(readModels<T>(ReplyReader::replyOf(result), key), result);
}

// The template's body is visible only in this .cpp, so other files can link only to the types
// instantiated here. A further model type needs its own line.
template void CategoryRequestNetwork::listReply<CategoryPageModel>(const ReplyResult&, const char*, const ListBlock<CategoryPageModel>&);
template void CategoryRequestNetwork::listReply<TemplateModel>(const ReplyResult&, const char*, const ListBlock<TemplateModel>&);
template void CategoryRequestNetwork::listReply<CategoryHotModel>(const ReplyResult&, const char*, const ListBlock<CategoryHotModel>&);
template void CategoryRequestNetwork::listReply<CategoryTemplateModel>(const ReplyResult&, const char*, const ListBlock<CategoryTemplateModel>&);

void CategoryRequestNetwork::labelHomeReply(const ReplyResult& result, const LabelHomeBlock& block)
{
    if (!block)
        return;
    if (!ReplyReader::isSuccess(result)) {
        block(std::nullopt, std::nullopt, result);
        return;
    }
    const kit::Json& reply = ReplyReader::replyOf(result);
    // One reply feeds both lists, and their order must match LabelHomeBlock: filters first, then
    // templates.
    block(readModels<CategoryTopModel>(reply, "tag_list"), readModels<TemplateModel>(reply, "templates"), result);
}

void CategoryRequestNetwork::clickReply(const ReplyResult& result, const ClickBlock& block)
{
    // The click report hands on every reply, whatever its "rt".
    if (block)
        block(false, result);
}

void CategoryRequestNetwork::categoryGetRequestNetworkWithBlock(ListBlock<CategoryPageModel> block)
{
    requestList<CategoryPageModel>("template/cls/", {}, "cls_list", std::move(block));
}

void CategoryRequestNetwork::categoryGetRequestNetworkWithTemplateId(std::int64_t templateId, LabelHomeBlock withBlock)
{
    ReplyReader::requestApi(kit::format("template/label/%lld/home", templateId), {}, "GET",
        [withBlock](const ReplyResult& result) { labelHomeReply(result, withBlock); });
}

void CategoryRequestNetwork::categoryGetDetailRequestNetworkWithTemplateId(std::int64_t templateId, long withPageNum, long withSequenceNum,
    ListBlock<TemplateModel> withBlock)
{
    // The braces pick the integer alternative of ParamValue outright, so a long is not left to
    // choose among integer, double and bool.
    Params params{{"page", std::int64_t{withPageNum}}, {"seq", std::int64_t{withSequenceNum}}};
    requestList<TemplateModel>(kit::format("template/label/%lld/content", templateId), params, "templates", std::move(withBlock));
}

void CategoryRequestNetwork::categoryGetDetailFilterRequestNetworkWithTemplateId(std::int64_t templateId, std::int64_t withFilterId,
    long withPageNum, long withSequenceNum, ListBlock<TemplateModel> withBlock)
{
    Params params{{"page", std::int64_t{withPageNum}}, {"seq", std::int64_t{withSequenceNum}}};
    // Label 12 with filter 5 asks for "template/label/12/home/5". Only "templates" is read from
    // the reply, not the filters.
    requestList<TemplateModel>(kit::format("template/label/%lld/home/%lld", templateId, withFilterId), params, "templates", std::move(withBlock));
}

void CategoryRequestNetwork::categoryGetHotRequestNetworkWithSequenceNum(long sequenceNum, ListBlock<CategoryHotModel> withBlock)
{
    // The number travels as "cls" here, not as the "seq" of the label requests.
    requestList<CategoryHotModel>("template/hot/list/", {{"cls", std::int64_t{sequenceNum}}}, "templates", std::move(withBlock));
}

void CategoryRequestNetwork::categoryGetNewRequestNetworkWithBlock(ListBlock<CategoryTemplateModel> block)
{
    requestList<CategoryTemplateModel>("template/news/list/", {}, "news", std::move(block));
}

void CategoryRequestNetwork::categoryPostTemplateClickRequestNetworkWithTemplateId(std::int64_t templateId, ClickBlock withBlock)
{
    // The block may be empty, since clickReply checks it; a caller can report a click and ignore
    // the answer.
    ReplyReader::requestApi("template/click", {{"template_id", templateId}}, "POST",
        [withBlock](const ReplyResult& result) { clickReply(result, withBlock); });
}

void CategoryRequestNetwork::categoryGetDynamicRequestNetworkWithSequenceNum(long sequenceNum, std::int64_t forLastId,
    ListBlock<CategoryHotModel> withBlock)
{
    // Any order other than 0 selects the popular list, so 2 acts like 1.
    requestList<CategoryHotModel>(sequenceNum != 0 ? "template/animation/popular" : "template/animation/latest",
        ReplyReader::cursorParams(forLastId), "templates",
        std::move(withBlock));
}

void CategoryRequestNetwork::categoryGetDynamicHotRequestNetworkWithBlock(ListBlock<CategoryHotModel>)
{
}

} // namespace mirel
