/*
 * Shows a dimmed full-screen backdrop with a panel of three fixed rows, and passes taps to
 * selectDelegate. The row table drives both what a row shows and the kind it reports, so the two
 * stay in step. Use create rather than the constructor: it builds the views first and then
 * connects the table to the window. Closing the window is left to the delegate.
 */
#include "Main/Post/SelectThemeWindow.h"

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Main/Post/SelectTableViewCell.h"
#include "Main/Support/Common.h"

namespace mirel {

namespace {

// What one row shows, plus the kind number reported when it is chosen.
struct KindRow {
    const char* title;
    std::uint32_t titleColour;
    const char* slogan;
    const char* icon;
    const char* picture;
    bool bottomLine;
    std::int64_t kind;
};

// The order here is the order on screen, and kinds do not follow it: row 0 reports 2, row 1
// reports 1. A change in the number of entries must be matched in numberOfRowsInSection, which
// returns a fixed 3.
constexpr KindRow kKindRows[] = {
    {"求图", 0x37B06F, "请停止装逼，先帮我找张图！", "1qiu.png", "qiutu.png", true, 2},
    {"Mirel", 0xFF3841, "在寡人面前，尔等都是渣渣！", "2vex.png", "mirel.png", true, 1},
    {"发帖", 0x40B9CB, "都腾点地方，让我来发个精！", "2tie.png", "taolun.png", false, 3},
};

} // namespace

SelectThemeWindow::SelectThemeWindow(const kit::Rect& frame)
    : kit::Window(frame)
{
    initSubViews();
}

std::shared_ptr<SelectThemeWindow> SelectThemeWindow::create(const kit::Rect& frame)
{
    auto window = std::make_shared<SelectThemeWindow>(frame);
    // The table takes weak pointers to the window, which need a shared owner. None exists while
    // the constructor runs, so the connection waits until here.
    window->m_selectTableView->setDataSource(std::weak_ptr<kit::TableViewDataSource>(window));
    window->m_selectTableView->setDelegate(std::weak_ptr<kit::TableViewDelegate>(window));
    return window;
}

std::int64_t SelectThemeWindow::kindOfRow(std::size_t row) { return row < std::size(kKindRows) ? kKindRows[row].kind : 0; }

void SelectThemeWindow::initSubViews()
{
    // At scale 1 the panel is 313 by 310: a 65-point header above 245 points of rows. On a 375 by
    // 667 screen it would then sit at x 31, y 177.
    const double W = screenWidth(), H = screenHeight();
    const double w = widthScale(), h = heightScale();

    m_selectTableView = std::make_shared<kit::TableView>(kit::Rect {0, 65 * h, 313 * w, 245 * h}, kit::TableViewStyle::Grouped);
    m_selectTableView->setCornerRadius(4);
    // The three rows fill the table's height, so there is nothing to scroll to.
    m_selectTableView->setScrollEnabled(false);
    m_selectTableView->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    m_selectTableView->setBackgroundColor(kit::Color::white());
    m_selectTableView->registerClass<SelectTableViewCell>(SelectTableViewCell::reuseIdentifier);

    m_maskBackView = std::make_shared<kit::View>(bounds());
    m_maskBackView->setBackgroundColor(kit::Color::gray(0, 0.5));
    setUserInteractionEnabled(true);
    m_maskBackView->setCornerRadius(3);
    m_maskBackView->setUserInteractionEnabled(true);
    // The backdrop is added before the panel so that it lies beneath it.
    addSubview(m_maskBackView);

    m_header = std::make_shared<kit::Label>(kit::Rect {0, 0, 313 * w, 65 * h});
    m_header->setText(headerText);
    m_header->setTextColor(themeGreenColor());
    m_header->setFont(kit::Font::system(18));
    m_header->setTextAlignment(kit::TextAlignment::Center);
    auto line = std::make_shared<kit::View>(kit::Rect {0, 65 * h - 1, 313 * w, 1});
    line->setBackgroundColor(themeGreenColor());
    m_header->addSubview(line);

    // The panel's top follows the width scale and its width, as the chooser always placed it.
    m_panel = std::make_shared<kit::View>(kit::Rect {(W - 313 * w) / 2, (H - 313 * w) / 2, 313 * w, 310 * h});
    m_panel->setCornerRadius(4);
    m_panel->setBackgroundColor(kit::Color::white());
    m_panel->setUserInteractionEnabled(true);
    m_panel->addSubview(m_header);
    m_panel->addSubview(m_selectTableView);
    addSubview(m_panel);

    auto tap = std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { selectPlaceWindowTapClick(); });
    // The recognizer sits on the backdrop, not on the window. The panel is the backdrop's sibling,
    // so taps on it do not count as taps outside.
    m_maskBackView->addGestureRecognizer(tap);
}

void SelectThemeWindow::selectPlaceWindowTapClick()
{
    if (auto owner = selectDelegate.lock())
        owner->selectPlaceWindowTapClick();
}

std::shared_ptr<kit::TableViewCell> SelectThemeWindow::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    auto cell = std::static_pointer_cast<SelectTableViewCell>(table.dequeueReusableCell(SelectTableViewCell::reuseIdentifier, indexPath));
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    // Guards the table lookup below; a row past its end gets the cell with its contents untouched.
    if (indexPath.row >= std::size(kKindRows))
        return cell;
    const KindRow& row = kKindRows[indexPath.row];
    cell->setKindText(row.title, hexColor(row.titleColour), row.slogan);
    cell->sendThemeImageView()->setImage(kit::Image::named(row.icon));
    cell->themeHeadImage()->setImage(kit::Image::named(row.picture));
    // Set in both directions because a reused cell may come from a row with the other setting. The
    // last row has no line.
    cell->bottomLineView()->setHidden(!row.bottomLine);
    return cell;
}

std::optional<double> SelectThemeWindow::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&)
{
    // A third of the table's height, the same value the cell used to place its views.
    return SelectTableViewCell::rowHeight();
}

void SelectThemeWindow::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    // Zero stands for a row that is not in the table and is never reported as a choice.
    const std::int64_t kind = kindOfRow(indexPath.row);
    if (kind == 0)
        return;
    if (auto owner = selectDelegate.lock())
        owner->selectTableViewCell(kind);
}

} // namespace mirel
