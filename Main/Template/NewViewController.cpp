/*
 * Sets up a titled page with a light grey background and an empty area of the same colour, sized
 * to the screen less the top bars and the tab bar.
 */
#include "Main/Template/NewViewController.h"

#include "Kit/UI/Views/View.h"
#include "Main/ToolClass/Common.h"

namespace mirel {

void NewViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("大家正在发");
    view()->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    m_listArea = std::make_shared<kit::View>(kit::Rect {0, 0, screenWidth(), screenHeight() - topBarsHeight - tabBarHeight});
    m_listArea->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    view()->addSubview(m_listArea);
}

} // namespace mirel
