#include "Main/Network/CategoryRequestNetwork.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/Text.h"
#include "Main/Network/ReplyReader.h"

namespace mirel {

namespace {

template<class T>
ModelList<T> models(const kit::Json& reply, const char* key)
{
    ModelList<T> list;
    for (const kit::Json& entry : kit::readList(reply, key)) {
        if (entry.is_object())
            list.push_back(T::initWithDictionary(entry));
    }
    return list;
}

template<class T>
void requestList(const std::string& path, const Params& params, const char* key, CategoryRequestNetwork::ListBlock<T> block)
{
    CSNetWokingConnect::requestWithURLForHeader(path, params, "GET", ReplyReader::storedTicket(),
        [block, key](const std::optional<kit::Json>& reply) { CategoryRequestNetwork::listReply<T>(reply, key, block); },
        [block](const NetError& error) {
            if (block)
                block(std::nullopt, RequestResult(error));
        });
}

} // namespace

template<class T>
void CategoryRequestNetwork::listReply(const std::optional<kit::Json>& reply, const char* key, const ListBlock<T>& block)
{
    if (!block)
        return;
    if (!ReplyReader::isSuccess(reply)) {
        block(std::nullopt, ReplyReader::failureResult(reply));
        return;
    }
    block(models<T>(*reply, key), RequestResult(*reply));
}

template void CategoryRequestNetwork::listReply<CategoryPageModel>(const std::optional<kit::Json>&, const char*, const ListBlock<CategoryPageModel>&);
template void CategoryRequestNetwork::listReply<TemplateModel>(const std::optional<kit::Json>&, const char*, const ListBlock<TemplateModel>&);
template void CategoryRequestNetwork::listReply<CategoryHotModel>(const std::optional<kit::Json>&, const char*, const ListBlock<CategoryHotModel>&);
template void CategoryRequestNetwork::listReply<CategoryTemplateModel>(const std::optional<kit::Json>&, const char*, const ListBlock<CategoryTemplateModel>&);

void CategoryRequestNetwork::labelHomeReply(const std::optional<kit::Json>& reply, const LabelHomeBlock& block)
{
    if (!block)
        return;
    if (!ReplyReader::isSuccess(reply)) {
        block(std::nullopt, std::nullopt, ReplyReader::failureResult(reply));
        return;
    }
    block(models<CategoryTopModel>(*reply, "tag_list"), models<TemplateModel>(*reply, "templates"), RequestResult(*reply));
}

void CategoryRequestNetwork::categoryGetRequestNetworkWithBlock(ListBlock<CategoryPageModel> block)
{
    requestList<CategoryPageModel>("template/cls/", {}, "cls_list", std::move(block));
}

void CategoryRequestNetwork::categoryGetRequestNetworkWithTemplateId(std::int64_t templateId, LabelHomeBlock withBlock)
{
    CSNetWokingConnect::requestWithURLForHeader(kit::format("template/label/%lld/home", templateId), {}, "GET", ReplyReader::storedTicket(),
        [withBlock](const std::optional<kit::Json>& reply) { labelHomeReply(reply, withBlock); },
        [withBlock](const NetError& error) {
            if (withBlock)
                withBlock(std::nullopt, std::nullopt, RequestResult(error));
        });
}

void CategoryRequestNetwork::categoryGetDetailRequestNetworkWithTemplateId(std::int64_t templateId, long withPageNum, long withSequenceNum,
    ListBlock<TemplateModel> withBlock)
{
    Params params{{"page", std::int64_t{withPageNum}}, {"seq", std::int64_t{withSequenceNum}}};
    requestList<TemplateModel>(kit::format("template/label/%lld/content", templateId), params, "templates", std::move(withBlock));
}

void CategoryRequestNetwork::categoryGetDetailFilterRequestNetworkWithTemplateId(std::int64_t templateId, std::int64_t withFilterId,
    long withPageNum, long withSequenceNum, ListBlock<TemplateModel> withBlock)
{
    Params params{{"page", std::int64_t{withPageNum}}, {"seq", std::int64_t{withSequenceNum}}};
    requestList<TemplateModel>(kit::format("template/label/%lld/home/%lld", templateId, withFilterId), params, "templates", std::move(withBlock));
}

void CategoryRequestNetwork::categoryGetHotRequestNetworkWithSequenceNum(long sequenceNum, ListBlock<CategoryHotModel> withBlock)
{
    requestList<CategoryHotModel>("template/hot/list/", {{"cls", std::int64_t{sequenceNum}}}, "templates", std::move(withBlock));
}

void CategoryRequestNetwork::categoryGetNewRequestNetworkWithBlock(ListBlock<CategoryTemplateModel> block)
{
    requestList<CategoryTemplateModel>("template/news/list/", {}, "news", std::move(block));
}

void CategoryRequestNetwork::categoryPostTemplateClickRequestNetworkWithTemplateId(std::int64_t templateId, ClickBlock withBlock)
{
    CSNetWokingConnect::requestWithURLForHeader("template/click", {{"template_id", templateId}}, "POST", ReplyReader::storedTicket(),
        [withBlock](const std::optional<kit::Json>& reply) {
            if (!withBlock)
                return;
            withBlock(false, reply && reply->is_object() ? RequestResult(*reply) : RequestResult(ReplyReader::unreadableReply()));
        },
        [withBlock](const NetError& error) {
            if (withBlock)
                withBlock(false, RequestResult(error));
        });
}

void CategoryRequestNetwork::categoryGetDynamicRequestNetworkWithSequenceNum(long sequenceNum, std::int64_t forLastId,
    ListBlock<CategoryHotModel> withBlock)
{
    Params params;
    if (forLastId != 0)
        params["last_id"] = forLastId;
    requestList<CategoryHotModel>(sequenceNum != 0 ? "template/animation/popular" : "template/animation/latest", params, "templates",
        std::move(withBlock));
}

void CategoryRequestNetwork::categoryGetDynamicHotRequestNetworkWithBlock(ListBlock<CategoryHotModel>)
{
}

} // namespace mirel
