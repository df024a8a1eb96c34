#pragma once

#include "Kit/Core/NotificationCenter.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/TemplateModel.h"
#include "Main/ToolClass/BaseViewController.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kit {
class Label;
class View;
struct Notification;
} // namespace kit

namespace mirel {

// The template home page, root of the third tab ("制图"). Here it does what the shell counts on:
// it loads the first page of recommended templates once a ticket is there, keeps the
// newest-topic marker and shows a dot on its newest-pictures tile while the marker differs from
// the one the user last saw, and opening that tile stores the marker and tells the shell to hide
// its own dot. The template grid comes with the catalogue screens.
class HomeViewController : public BaseViewController {
public:
    // The newest-pictures tile's tag (the grid's tiles are tagged 97 to 100).
    static constexpr std::int64_t newestTileTag = 99;

    HomeViewController();
    ~HomeViewController() override;

    void viewDidLoad() override;

    // "GetTemplateNotification": page 0 of the recommended templates, with the ticket.
    void loadNewTemplete();
    // "newMessageHint": keeps the marker; shows the tile's dot when it differs from "last_tid".
    void newMessageNotification(const kit::Notification& notification);
    // A tile was opened (the tapped tile's view).
    void tapViewActionWithTapBgView(kit::View& tapBgView);

    std::int64_t lastTid() const { return m_lastTid; }
    const ModelList<TemplateModel>& templateArrs() const { return m_templateArrs; }
    bool isNewMessageCircleShown() const;
    const std::shared_ptr<kit::View>& newestTile() const { return m_newestTile; }

private:
    void buildNewestTile();
    void showNewMessageCircle(bool show);

    std::int64_t m_lastTid = 0;
    ModelList<TemplateModel> m_templateArrs;
    std::shared_ptr<kit::View> m_newestTile;
    std::shared_ptr<kit::View> m_newMessageCircle;
    // Last, so the observations end before anything they touch is destroyed.
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
