#pragma once

#include "Main/ToolClass/BaseViewController.h"

#include <memory>

namespace mirel {

// The new-pictures tab, root of the second tab ("新图"). The waterfall of the newest pictures
// comes with the catalogue screens; until then the page shows its title over an empty list area.
class NewViewController : public BaseViewController {
public:
    NewViewController() = default;
    void viewDidLoad() override;

private:
    std::shared_ptr<kit::View> m_listArea;
};

} // namespace mirel
