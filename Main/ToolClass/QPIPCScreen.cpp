/*
 * Builds a screen's view on first request and keeps its title and bar items in step with it. Title
 * and items may be set before or after that: they are stored either way, and added to the bar at
 * once if it exists or by view() later.
 */
#include "Main/ToolClass/QPIPCScreen.h"

#include "Kit/Graphics/Font.h"
#include "Kit/UI/Screen.h"

namespace mirel {

using namespace kit;

QPIPCScreen::QPIPCScreen(std::weak_ptr<QPImagePickerController> picker)
    : m_picker(std::move(picker))
{
}

const std::shared_ptr<View>& QPIPCScreen::view()
{
    if (m_view)
        return m_view;
    const Rect bounds = Screen::main().bounds();
    m_view = std::make_shared<View>(bounds);
    m_view->setBackgroundColor(Color::white());
    m_bar = std::make_shared<View>(Rect{0, 0, bounds.size.width, barHeight});
    m_bar->setBackgroundColor(Color::rgb255(65, 190, 115));
    m_titleLabel = std::make_shared<Label>(Rect{60, 20, bounds.size.width - 120, 44});
    m_titleLabel->setFont(Font::boldSystem(17));
    m_titleLabel->setTextColor(Color::white());
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setText(m_title);
    m_bar->addSubview(m_titleLabel);
    m_view->addSubview(m_bar);
    // These were set, and given their frames, before the bar existed.
    if (m_leftItem)
        m_bar->addSubview(m_leftItem);
    if (m_rightItem)
        m_bar->addSubview(m_rightItem);
    // Runs last, with m_view already set, so an override can call view() or set items without
    // starting a second build.
    viewDidLoad();
    return m_view;
}

void QPIPCScreen::setTitle(const std::string& title)
{
    m_title = title;
    if (m_titleLabel)
        m_titleLabel->setText(title);
}

void QPIPCScreen::setLeftItem(std::shared_ptr<View> item)
{
    // The old item leaves the bar even when the new one is null, which is how an item is cleared.
    if (m_leftItem)
        m_leftItem->removeFromSuperview();
    m_leftItem = std::move(item);
    if (!m_leftItem)
        return;
    // Centres the item in the 44 points below the top 20; a height of 45 gives y = 19.5.
    m_leftItem->setFrame({{8, 20 + (44 - m_leftItem->frame().size.height) / 2}, m_leftItem->frame().size});
    if (m_bar)
        m_bar->addSubview(m_leftItem);
}

void QPIPCScreen::setRightItem(std::shared_ptr<View> item)
{
    if (m_rightItem)
        m_rightItem->removeFromSuperview();
    m_rightItem = std::move(item);
    if (!m_rightItem)
        return;
    const double width = Screen::main().bounds().size.width;
    // Keeps 8 points free at the right: a 45 wide item on a 375 wide screen starts at x = 322.
    m_rightItem->setFrame({{width - 8 - m_rightItem->frame().size.width, 20 + (44 - m_rightItem->frame().size.height) / 2}, m_rightItem->frame().size});
    if (m_bar)
        m_bar->addSubview(m_rightItem);
}

Rect QPIPCScreen::contentFrame() const
{
    const Rect bounds = Screen::main().bounds();
    // On a 375 by 667 screen this is 603 high, starting at y = 64.
    return {0, barHeight, bounds.size.width, bounds.size.height - barHeight};
}

std::shared_ptr<Button> QPIPCScreen::makeCancelButton()
{
    auto button = std::make_shared<Button>(Rect{0, 0, 45, 45});
    button->setBackgroundColor(Color::clear());
    button->setTitle("取消");
    button->setTitleColor(Color::white());
    button->titleLabel()->setFont(Font::system(15));
    button->setTitleEdgeInsets({0, 0, 0, -18});
    return button;
}

} // namespace mirel
