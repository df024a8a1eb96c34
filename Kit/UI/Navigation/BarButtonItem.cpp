/*
 * Builds each sort of bar item as one class told apart by its kind: a factory sets the kind and
 * the fields that kind uses, and the others keep their defaults. A bar reads these to make a view
 * and calls perform when its button is tapped.
 */
#include "Kit/UI/Navigation/BarButtonItem.h"

#include "Kit/UI/Views/View.h"

namespace kit {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_kind = Kind::Title;
    item->m_title = std::move(title);
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(ImagePtr image, Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_kind = Kind::Image;
    item->m_image = std::move(image);
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_kind = Kind::CustomView;
    item->m_customView = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_kind = Kind::FixedSpace;
    item->m_width = width;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace()
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_kind = Kind::FlexibleSpace;
    return item;
}

void BarButtonItem::perform() const
{
    // A disabled item ignores the call even when it comes from code, and an item without an action
    // does nothing.
    if (m_enabled && m_action) {
        auto action = m_action; // the action may replace itself
        action();
    }
}

} // namespace kit
