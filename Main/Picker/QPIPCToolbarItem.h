#pragma once

#include "Kit/Device/PhotoAsset.h"
#include "Kit/UI/Navigation/BarButtonItem.h"

#include <functional>
#include <memory>

namespace mirel {

// A caller's own item for the picture grid's toolbar: a bar item and, optionally, a rule that
// says for each picture (its index in the grid and the picture) whether it becomes chosen
// when the item is pressed. The grid takes over the item's action.
class QPIPCToolbarItem {
public:
    using SelectionBlock = std::function<bool(std::size_t index, const kit::PhotoAssetPtr& asset)>;

    explicit QPIPCToolbarItem(kit::BarButtonItemPtr barButtonItem, SelectionBlock assetIsSelectedBlock = {})
        : barButtonItem(std::move(barButtonItem))
        , assetIsSelectedBlock(std::move(assetIsSelectedBlock))
    {
    }

    kit::BarButtonItemPtr barButtonItem;
    SelectionBlock assetIsSelectedBlock;
};

using QPIPCToolbarItemPtr = std::shared_ptr<QPIPCToolbarItem>;

} // namespace mirel
