#pragma once

#include "Kit/Device/PhotoAsset.h"
#include "Kit/UI/Button.h"

#include <functional>
#include <memory>

namespace mirel {

// A caller's own item for the picture grid's toolbar: a button and, optionally, a rule that
// says for each picture (its index in the grid and the picture) whether it becomes chosen
// when the button is pressed.
class QPIPCToolbarItem {
public:
    using SelectionBlock = std::function<bool(std::size_t index, const kit::PhotoAssetPtr& asset)>;

    explicit QPIPCToolbarItem(std::shared_ptr<kit::Button> barButtonItem, SelectionBlock assetIsSelectedBlock = {})
        : barButtonItem(std::move(barButtonItem))
        , assetIsSelectedBlock(std::move(assetIsSelectedBlock))
    {
    }

    std::shared_ptr<kit::Button> barButtonItem;
    SelectionBlock assetIsSelectedBlock;
};

using QPIPCToolbarItemPtr = std::shared_ptr<QPIPCToolbarItem>;

} // namespace mirel
