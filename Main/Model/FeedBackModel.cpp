/*
 * Builds one feedback message from a dictionary, relying entirely on the names listed in
 * mapFields.
 */
#include "Main/Model/FeedBackModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<FeedBackModel> FeedBackModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<FeedBackModel>();
    kit::mapJson(*model, dictionary);
    return model;
}

} // namespace mirel
