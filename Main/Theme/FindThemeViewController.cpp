/*
 * Asks for the themes when the view loads and turns the reply into a filled table, a picture for
 * an empty list or a one-second message. The table is created before the request goes out, because
 * the reply is written into it. A call from the table through its delegate leads to one of two
 * screens, picked by a stored flag.
 */
#include "Main/Theme/FindThemeViewController.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Theme/CheckThemeViewController.h"
#include "Main/Theme/CreateThemeViewController.h"
#include "Main/Theme/ThemeReplyText.h"

namespace mirel {

void FindThemeViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("关注列表");
    initViews();
    FollowThemeHttpManager::getUnFollowThemeDataListWithBlock(kit::bindWeak(this, &FindThemeViewController::themesReplied));
}

void FindThemeViewController::initViews()
{
    m_findThemeTableView = std::make_shared<FindThemeTableView>(kit::Rect {0, 0, screenWidth(), screenHeight() - topBarsHeight},
        kit::TableViewStyle::Grouped);
    view()->addSubview(m_findThemeTableView);
    m_findThemeTableView->setFindThemeTableViewDelegate(kit::weakFrom(this));
}

void FindThemeViewController::themesReplied(bool success, const std::optional<ModelList<FindThemeModel>>& themes, const kit::Json& reply)
{
    m_loaded = true;
    if (!success) {
        UIUtilTool::showHUD(replyMessageOr(reply, serverErrorText), 1.0, *view());
        return;
    }
    if (!themes || themes->empty()) {
        auto picture = kit::Image::named("quesheng_guanzhu.png");
        m_emptyImageView = std::make_shared<kit::ImageView>(picture);
        // A picture that isn't found counts as zero by zero, so no size is read through null. One
        // 100 wide on a 320 wide screen starts at (320 - 100) / 2 = 110.
        const kit::Size size = picture ? picture->size() : kit::Size {};
        m_emptyImageView->setFrame({(screenWidth() - size.width) / 2, 170, size.width, size.height});
        view()->addSubview(m_emptyImageView);
        return;
    }
    auto rows = std::make_shared<DataList>();
    for (const auto& theme : *themes)
        rows->push_back(theme);
    m_findThemeTableView->setDataList(rows);
    // The table takes its section count from the list, so the reload has to follow setDataList.
    m_findThemeTableView->reloadData();
}

void FindThemeViewController::pushUpViewController()
{
    auto* nav = navigationController();
    if (!nav)
        return;
    if (AppSettings::boolValue(SettingsKeys::isCheckIn))
        nav->pushViewController(std::make_shared<CheckThemeViewController>(), true);
    else
        nav->pushViewController(std::make_shared<CreateThemeViewController>(), true);
}

} // namespace mirel
