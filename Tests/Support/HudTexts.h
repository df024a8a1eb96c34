#pragma once

#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Views/View.h"

#include <functional>
#include <string>
#include <vector>

namespace mirel::test {

// Every text shown in heads-up messages and toasts anywhere under `root`: each message's label,
// and its details line too when `withDetails`.
inline std::vector<std::string> hudTexts(kit::View& root, bool withDetails = false)
{
    std::vector<std::string> out;
    std::function<void(kit::View&)> walk = [&](kit::View& v) {
        if (auto* hud = dynamic_cast<kit::ProgressHud*>(&v)) {
            out.push_back(hud->labelText());
            if (withDetails)
                out.push_back(hud->detailsLabelText());
        }
        for (auto& s : v.subviews())
            walk(*s);
    };
    walk(root);
    return out;
}

// The labels of the heads-up messages under `root` that show now (a hidden one is left out).
inline std::vector<std::string> shownHudTexts(kit::View& root)
{
    std::vector<std::string> out;
    std::function<void(kit::View&)> walk = [&](kit::View& v) {
        if (auto* hud = dynamic_cast<kit::ProgressHud*>(&v); hud && !hud->isHidden())
            out.push_back(hud->labelText());
        for (auto& s : v.subviews())
            walk(*s);
    };
    walk(root);
    return out;
}

} // namespace mirel::test
