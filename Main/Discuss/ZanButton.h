#pragma once

#include "Kit/UI/Controls/Button.h"
#include "Main/Model/DisCussPostTopModel.h"

#include <cstdint>
#include <memory>

namespace mirel {

// The like button of a section footer: the count it shows, the model it likes (shared with the
// page's lists), whether that is a reply floor, and whether it is free for another request.
class ZanButton : public kit::Button {
public:
    explicit ZanButton(const kit::Rect& frame);
    const char* className() const override { return "ZanButton"; }

    std::int64_t likeNumbers = 0;
    std::shared_ptr<DisCussPostTopModel> disModel = std::make_shared<DisCussPostTopModel>();
    bool isComment = false;
    bool isClickFinish = true;

    // A reply floor is liked by its id: the user's own new floor has none until the server's
    // copy takes its place, and its button takes no taps until then.
    bool canSend() const { return disModel && (!isComment || disModel->commentId != 0); }

    // Picture and count for the model's state; the width follows the count's text, with the
    // right edge kept at `right`.
    void showCount(double right);
};

} // namespace mirel
