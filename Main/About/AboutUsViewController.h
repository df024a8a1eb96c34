#pragma once

#include "Main/Screens/BaseViewController.h"

#include <memory>

namespace kit {
class Label;
}

namespace mirel {

// The about page, root of the fifth tab ("关于"): the app's icon, name and version. Its rows
// (the QQ group, rating, the agreements, help) and the feedback button come with the about
// pages.
class AboutUsViewController : public BaseViewController {
public:
    AboutUsViewController() = default;
    void viewDidLoad() override;

    const std::shared_ptr<kit::Label>& versionLabel() const { return m_versionLabel; }

private:
    std::shared_ptr<kit::Label> m_versionLabel;
};

} // namespace mirel
