/*
 * Sets the light status bar when a screen loads and, on a pushed screen, installs a back button
 * that pops one level.
 */
#include "Main/Screens/BaseViewController.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/StatusBar.h"

namespace mirel {

void BaseViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    kit::StatusBar::shared().setStyle(kit::StatusBarStyle::LightContent);
    auto* nav = navigationController();
    // With 1 controller in the stack this returns; with 2 or more the button is made. A screen
    // outside any stack returns here too.
    if (!nav || nav->viewControllers().size() < 2)
        return; // a root screen has no way back
    auto back = std::make_shared<kit::Button>(kit::Rect {-2, 0, 60, 44});
    back->setBackgroundColor(kit::Color::clear());
    back->setImage(kit::Image::named("return.png"));
    back->setImageEdgeInsets({0, -8, 0, 0});
    back->setAdjustsImageWhenHighlighted(false);
    // Bound weakly, so the button does not keep alive the screen whose navigation item holds it.
    back->addTarget(back.get(), kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &BaseViewController::backAction));
    // The negative space pulls the arrow close to the screen's left edge.
    navigationItem()->setLeftBarButtonItems({kit::BarButtonItem::fixedSpace(-20), kit::BarButtonItem::withCustomView(back)});
}

void BaseViewController::backAction()
{
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void BaseViewController::homeAction()
{
    // Outside a navigation stack the pointer is null and the action does nothing.
    if (auto* nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}

} // namespace mirel
