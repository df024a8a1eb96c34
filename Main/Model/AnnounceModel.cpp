/*
 * Builds an announcement from JSON purely through the field map, since keys and members share
 * names.
 */
#include "Main/Model/AnnounceModel.h"

#include "Kit/Core/JsonModel.h"

namespace mirel {

std::shared_ptr<AnnounceModel> AnnounceModel::initWithDictionary(const kit::Json& dictionary)
{
    auto model = std::make_shared<AnnounceModel>();
    kit::mapJson(*model, dictionary);
    return model;
}

} // namespace mirel
