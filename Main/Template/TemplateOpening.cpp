/*
 * Finds the navigation stack of the screen holding a grid, then fills a new caption maker and
 * pushes it there.
 */
#include "Main/Template/TemplateOpening.h"

#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/View.h"
#include "Main/Make/EditViewController.h"

namespace mirel {

std::shared_ptr<EditViewController> openTemplate(kit::View& grid, const TemplateModel& model, kit::ImagePtr shownPicture,
    const std::function<void()>& gridSteps)
{
    auto owner = grid.viewController();
    kit::NavigationController* stack = owner ? owner->navigationController() : nullptr;
    if (!stack)
        return nullptr;
    auto maker = std::make_shared<EditViewController>();
    maker->setTemplate(model, std::move(shownPicture));
    // Calling an empty std::function throws, so a grid with no steps of its own may pass one.
    if (gridSteps)
        gridSteps();
    stack->pushViewController(maker, true);
    return maker;
}

} // namespace mirel
