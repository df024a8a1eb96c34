#pragma once

#include "Kit/UI/Lists/TableViewCell.h"

namespace mirel {

// A plain table row for screens that fill its content view themselves (a collection inside a
// row, for instance). Loading it from an interface file adds nothing, and selection looks like
// any other row's.
class CollectionTableViewCell : public kit::TableViewCell {
public:
    using kit::TableViewCell::TableViewCell;
    const char* className() const override { return "CollectionTableViewCell"; }
};

} // namespace mirel
