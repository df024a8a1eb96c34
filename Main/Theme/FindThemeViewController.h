#pragma once

#include "Main/Model/ModelList.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Theme/FindThemeTableView.h"

#include <memory>
#include <optional>

namespace kit {
class ImageView;
}

namespace mirel {

// "关注列表": the themes the user does not follow yet, each with its follow button, and the
// entry to apply for running a theme. The list loads once, when the view loads; a failed load
// says why for a second and leaves the table empty.
class FindThemeViewController : public BaseViewController, public FindThemeTableViewDelegate {
public:
    static constexpr const char* serverErrorText = "抱歉，服务器出错啦！";

    const char* className() const override { return "FindThemeViewController"; }
    void viewDidLoad() override;
    // The application entry: the status screen while an application waits ("isCheckIn"),
    // otherwise the first step of a new one.
    void pushUpViewController() override;

    const std::shared_ptr<FindThemeTableView>& findThemeTableView() const { return m_findThemeTableView; }
    // The picture shown instead of an empty list, once the list came back empty.
    const std::shared_ptr<kit::ImageView>& emptyImageView() const { return m_emptyImageView; }
    // Whether the list's request has been answered (either way).
    bool loaded() const { return m_loaded; }

private:
    void initViews();
    void themesReplied(bool success, const std::optional<ModelList<FindThemeModel>>& themes, const kit::Json& reply);

    std::shared_ptr<FindThemeTableView> m_findThemeTableView;
    std::shared_ptr<kit::ImageView> m_emptyImageView;
    bool m_loaded = false;
};

} // namespace mirel
