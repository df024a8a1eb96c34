#pragma once

#include "Main/Template/HomeCollectionViewCell.h"

namespace mirel {

// A template tile of the newest templates: the same tile as the home grid's (square thumbnail,
// hot badge, play and stop for animated templates, the play state kept in the model), under a
// reuse identifier of its own.
class NewCollectionViewCell : public HomeCollectionViewCell {
public:
    static constexpr const char* reuseIdentifier = "newCollectionViewCell";

    explicit NewCollectionViewCell(const kit::Rect& frame)
        : HomeCollectionViewCell(frame)
    {
    }
    const char* className() const override { return "NewCollectionViewCell"; }
};

} // namespace mirel
