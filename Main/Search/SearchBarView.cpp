/*
 * Builds the search box, with magnifier and field inside it, and the cancel button beside it, all
 * placed from the width passed to the constructor.
 */
#include "Main/Search/SearchBarView.h"

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"

namespace mirel {

SearchBarView::SearchBarView(double W)
    : kit::View(kit::Rect {0, 0, W, 44})
{
    setBackgroundColor(kit::Color::clear());

    // At width 320 the box runs from 15 to 265 and the button from 275 to 305, which leaves 10
    // between them.
    auto box = std::make_shared<kit::ImageView>(kit::Rect {15, 7, W - 70, 30});
    // The 17 points at the left and right ends keep their shape while the middle stretches.
    if (auto art = kit::Image::named("search_box.png"))
        box->setImage(art->resizable({0, 17, 0, 17}, kit::ResizingMode::Stretch));
    // The field is a subview of the box, so the box has to take part in touch handling for a tap
    // to reach it.
    box->setUserInteractionEnabled(true);
    addSubview(box);
    auto magnifier = std::make_shared<kit::ImageView>(kit::Rect {10, 6.5, 17, 17});
    magnifier->setImage(kit::Image::named("search2.png"));
    box->addSubview(magnifier);

    m_field = std::make_shared<kit::TextField>(kit::Rect {32, 0, W - 100, 30});
    m_field->setBackgroundColor(kit::Color::clear());
    m_field->setBorderStyle(kit::TextField::BorderStyle::None);
    m_field->setFont(kit::Font::system(14));
    m_field->setTextColor(kit::Color::rgb255(50, 50, 50));
    m_field->setPlaceholder("输入你想搜索的模板名");
    m_field->setPlaceholderColor(kit::Color::rgb255(187, 187, 187));
    m_field->setReturnKeyType(6); // the search kind
    box->addSubview(m_field);

    m_cancelButton = std::make_shared<kit::Button>(kit::Rect {W - 45, 7, 30, 30});
    m_cancelButton->setTitle("取消");
    m_cancelButton->setTitleColor(kit::Color::white());
    m_cancelButton->titleLabel()->setFont(kit::Font::system(15));
    // The negative inset gives the title 10 more points on the right than the button has.
    m_cancelButton->setTitleEdgeInsets({0, 0, 0, -10});
    addSubview(m_cancelButton);
}

} // namespace mirel
