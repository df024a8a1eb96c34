#pragma once

#include "Kit/UI/Controls/Control.h"

#include <memory>

namespace kit { class ImageView; }

namespace mirel {

// A half-dark cover over its area with a delete picture in its top-right corner; a tap on the
// picture sends touch-up-inside to the control's targets.
class CSDeleteControl : public kit::Control {
public:
    explicit CSDeleteControl(const kit::Rect& frame);

    const char* className() const override { return "CSDeleteControl"; }

    void initViews();
    void tapSingle();
    void layoutSubviews() override;

    const std::shared_ptr<kit::View>& maskView() const { return m_mask; }
    const std::shared_ptr<kit::ImageView>& deleteImageView() const { return m_delete; }

private:
    // Pinned to the control's top, left, width and height.
    void addMaskViewConstraint(kit::View& view);
    // One point below the top and one point inside the right edge, at the picture's own size.
    void addDeleteButtonConstraint(kit::View& view);

    std::shared_ptr<kit::View> m_mask;
    std::shared_ptr<kit::ImageView> m_delete;
};

} // namespace mirel
