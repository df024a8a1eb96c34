/*
 * Switches between the WeChat and QQ guides with a two-part segment at the top. Both guides are
 * built when the page loads, and segmentAction() only changes which one is hidden, so each keeps
 * its own page while the other is shown.
 */
#include "Main/About/UserHelperController.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Main/About/HelperGuideView.h"
#include "Main/Support/Common.h"
#include "Main/Widgets/CSSegment.h"

namespace mirel {

void UserHelperController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("使用帮助");
    initSubViews();
}

void UserHelperController::initSubViews()
{
    const double W = screenWidth();
    m_mySegment = std::make_shared<CSSegment>(std::vector<std::string> {"微信", "QQ"}, kit::Rect {0, 0, W, 40}, hexColor(0x646464));
    m_mySegment->setBackgroundColor(kit::Color::white());
    // A half-point line on the segment's lower edge: 39.5 + 0.5 = 40.
    auto line = std::make_shared<kit::ImageView>(kit::Rect {0, 39.5, W, 0.5});
    line->setBackgroundColor(hexColor(0xCFCFCF));
    m_mySegment->addSubview(line);
    // Selected before the target is added, so this cannot call segmentAction() while the guides
    // are still null.
    m_mySegment->setLastSelectedIndex(0);
    m_mySegment->addTarget(this, kit::ValueChanged, kit::bindWeakDroppingArgs(this, &UserHelperController::segmentAction));
    view()->addSubview(m_mySegment);

    initwechatHelperView();
    initQQHelperView();
    m_wechatHelperView->setHidden(false);
    m_qqHelperView->setHidden(true);
}

void UserHelperController::initwechatHelperView()
{
    // A repeated call keeps the existing guide instead of adding a second one on top.
    if (m_wechatHelperView)
        return;
    // Starts 28 points below the 40-point segment and ends at the bottom of the area under the top
    // bars.
    m_wechatHelperView = WechatHelperView::create({0, 68, screenWidth(), screenHeight() - topBarsHeight - 68});
    view()->addSubview(m_wechatHelperView);
}

void UserHelperController::initQQHelperView()
{
    if (m_qqHelperView)
        return;
    m_qqHelperView = QQHelperView::create({0, 68, screenWidth(), screenHeight() - topBarsHeight - 68});
    view()->addSubview(m_qqHelperView);
}

void UserHelperController::segmentAction()
{
    // The indexes follow the order of the segment's titles, so reordering those means changing
    // these cases too.
    switch (m_mySegment->lastSelectedIndex()) {
    case 0:
        m_wechatHelperView->setHidden(false);
        m_qqHelperView->setHidden(true);
        break;
    case 1:
        m_wechatHelperView->setHidden(true);
        m_qqHelperView->setHidden(false);
        break;
    default:
        break;
    }
}

} // namespace mirel
