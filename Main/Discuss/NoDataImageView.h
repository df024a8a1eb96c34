#pragma once

#include "Kit/UI/Views/View.h"

namespace mirel {

// What the discussion table lays under a head post without replies: the "评论" strip with the
// heat and time picture, as the section header shows it, and a placeholder picture below.
class NoDataImageView : public kit::View {
public:
    static constexpr std::int64_t kTag = 20160111;
    static constexpr double kHeight = 288;

    explicit NoDataImageView(const kit::Rect& frame);
    const char* className() const override { return "NoDataImageView"; }
};

} // namespace mirel
