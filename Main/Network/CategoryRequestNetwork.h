#pragma once

#include "Kit/Core/Json.h"
#include "Main/Model/CategoryHotModel.h"
#include "Main/Model/CategoryPageModel.h"
#include "Main/Model/CategoryTemplateModel.h"
#include "Main/Model/CategoryTopModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/TemplateModel.h"
#include "Main/Network/ServerReply.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirel {

// Requests of the template catalogue. Callbacks get the lists (absent after a failure, empty
// when the reply has none) and the result: the reply, or the error. Every request ends in
// exactly one callback, on the main thread.
class CategoryRequestNetwork {
public:
    template<class T>
    using ListBlock = std::function<void(const std::optional<ModelList<T>>& list, const ReplyResult& result)>;
    using LabelHomeBlock = std::function<void(const std::optional<ModelList<CategoryTopModel>>& filters,
        const std::optional<ModelList<TemplateModel>>& templates, const ReplyResult& result)>;
    // The click report has no list: its flag is always NO.
    using ClickBlock = std::function<void(bool list, const ReplyResult& result)>;

    // GET "template/cls/": the categories with their labels.
    static void categoryGetRequestNetworkWithBlock(ListBlock<CategoryPageModel> block);
    // GET "template/label/<label>/home": the label's filters and first templates.
    static void categoryGetRequestNetworkWithTemplateId(std::int64_t templateId, LabelHomeBlock withBlock);
    // GET "template/label/<label>/content" with "page" (from 0) and "seq" (0 hot, 1 newest).
    static void categoryGetDetailRequestNetworkWithTemplateId(std::int64_t templateId, long withPageNum, long withSequenceNum,
        ListBlock<TemplateModel> withBlock);
    // GET "template/label/<label>/home/<filter>" with "page" and "seq".
    static void categoryGetDetailFilterRequestNetworkWithTemplateId(std::int64_t templateId, std::int64_t withFilterId,
        long withPageNum, long withSequenceNum, ListBlock<TemplateModel> withBlock);
    // GET "template/hot/list/" with "cls" (0 hot now, 1 most used).
    static void categoryGetHotRequestNetworkWithSequenceNum(long sequenceNum, ListBlock<CategoryHotModel> withBlock);
    // GET "template/news/list/": the newest templates, one group per update.
    static void categoryGetNewRequestNetworkWithBlock(ListBlock<CategoryTemplateModel> block);
    // POST "template/click" with "template_id". Every reply is handed on, whatever its "rt".
    static void categoryPostTemplateClickRequestNetworkWithTemplateId(std::int64_t templateId, ClickBlock withBlock);
    // GET "template/animation/popular" (order not 0) or "template/animation/latest" (order 0),
    // with "last_id" when the cursor is not 0.
    static void categoryGetDynamicRequestNetworkWithSequenceNum(long sequenceNum, std::int64_t forLastId,
        ListBlock<CategoryHotModel> withBlock);
    // Offered for completeness: it sends nothing and never calls back.
    static void categoryGetDynamicHotRequestNetworkWithBlock(ListBlock<CategoryHotModel> block);

    // The reply handling, callable without the network (tests, the reply fuzzer).
    template<class T>
    static void listReply(const ReplyResult& result, const char* key, const ListBlock<T>& block);
    static void labelHomeReply(const ReplyResult& result, const LabelHomeBlock& block);
    static void clickReply(const ReplyResult& result, const ClickBlock& block);
};

} // namespace mirel
