/*
 * Feeds the reply list of a thread: it works out how tall a row is, fills reused or new cells from
 * the shared data list, and relays what happens inside a cell to the screen. Heights depend on the
 * row's content and, for text, on the screen class; text heights are kept in a cache. Which row
 * shows its buttons is stored as a flag on the row models, so a tap changes the flags first and
 * then reloads the list. The screen is held weakly, so actions that arrive after it has gone are
 * not relayed.
 */
#include "Main/Duel/DuelDetailTableView.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

// Sizes are matched exactly and in portrait order only, so 1136 x 640 gives Other.
DuelScreenClass duelScreenClassFor(kit::Size mode)
{
    auto is = [&](double w, double h) { return mode.width == w && mode.height == h; };
    if (is(640, 960) || is(640, 1136))
        return DuelScreenClass::S;
    if (is(750, 1334) || is(1125, 2001) || is(1242, 2208))
        return DuelScreenClass::L;
    return DuelScreenClass::Other;
}

DuelScreenClass duelScreenClass() { return duelScreenClassFor(kit::Screen::main().currentModeSize()); }

double duelBubbleMargin(DuelScreenClass screenClass) { return screenClass == DuelScreenClass::S ? 45 : 55; }

DuelDetailTableView::DuelDetailTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : BaseTableView(frame, style)
{
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(true);
    setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    setBackgroundColor(kit::Color::hex(0xF5F5F5));
    // Taps reach the rows through gesture recognizers and the cell delegate, not through table
    // selection.
    setAllowsSelection(false);
}

// MARK: Heights

double DuelDetailTableView::textWidthFor(double singleLineWidth, double screenWidth, DuelScreenClass screenClass)
{
    // On a 320 wide class S screen the room is 320 - 67 - 45 = 208. A 150 wide line keeps 150,
    // while one of 208 or more wraps at 180.
    const double room = screenWidth - 67 - duelBubbleMargin(screenClass);
    return singleLineWidth < room ? singleLineWidth : room - 28;
}

double DuelDetailTableView::rowHeight(const DuelDetailComListModel& row, double screenWidth, DuelScreenClass screenClass)
{
    // A picture takes precedence: a row holding both text and a picture address skips this branch
    // and gets a picture height.
    if (!row.content.empty() && row.emotionString.empty()) {
        const kit::Font font = kit::Font::system(15);
        const double t = UIUtilTool::calculationTextSizeWithFont(font, row.content).width;
        return UIUtilTool::calculationTextHeightWithFont(font, row.content, textWidthFor(t, screenWidth, screenClass)) + 95;
    }
    if (row.emotionString.empty())
        return 95; // a row without text or picture
    return row.emotionString.find(".ban") != std::string::npos ? 60 : 195;
}

double DuelDetailTableView::cachedTextHeight(const std::string& content, double width)
{
    auto it = m_textHeights.find(content);
    if (it != m_textHeights.end())
        return it->second;
    DuelDetailComListModel row;
    row.content = content;
    double height = rowHeight(row, width, duelScreenClass());
    // The cache is emptied whole once it holds more than 2000 texts, which bounds its memory;
    // later rows are simply measured again.
    if (m_textHeights.size() > 2000)
        m_textHeights.clear();
    m_textHeights.emplace(content, height);
    return height;
}

std::optional<double> DuelDetailTableView::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto row = rowAt(indexPath.row);
    if (!row)
        return 0;
    // This must match the text branch of rowHeight, because the cached measurement sees only the
    // content and would size a picture row as text.
    if (!row->content.empty() && row->emotionString.empty())
        return cachedTextHeight(row->content, screenWidth());
    return rowHeight(*row, screenWidth(), duelScreenClass());
}

// MARK: Rows

std::shared_ptr<DuelDetailComListModel> DuelDetailTableView::rowAt(std::size_t index) const
{
    return dataListItem<DuelDetailComListModel>(*m_dataList, index);
}

std::size_t DuelDetailTableView::numberOfRowsInSection(kit::TableView&, std::size_t) { return m_dataList->size(); }

std::shared_ptr<kit::TableViewCell> DuelDetailTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<DuelDetailTableViewCell>(table.dequeueReusableCell(DuelDetailTableViewCell::reuseIdentifier));
    if (cell) {
        // A reused cell may still show the panel of the row it served before.
        cell->hidePanel();
    } else {
        cell = std::make_shared<DuelDetailTableViewCell>();
        // A tap anywhere on the row closes the open menus; added once, when the row is made.
        cell->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &DuelDetailTableView::tapBanUserAction)));
    }
    cell->setDuelDetailTableViewCellDelegate(kit::weakFrom(this));
    auto model = rowAt(indexPath.row);
    // The starter's id is put on the model before the cell receives it, so it is already there
    // when the cell is filled.
    if (model)
        model->originalPosterId = originalPosterId;
    cell->setDuelDetailComModel(model);
    cell->topicId = topicId;
    cell->rowIndex = indexPath.row;
    return cell;
}

void DuelDetailTableView::clearShownButtons()
{
    // Items of another type and null rows are skipped.
    for (const auto& item : *m_dataList)
        if (auto* row = std::any_cast<std::shared_ptr<DuelDetailComListModel>>(&item); row && *row)
            (*row)->showButton = false;
}

void DuelDetailTableView::tapBanUserAction()
{
    for (const auto& cell : visibleCells())
        if (auto* row = dynamic_cast<DuelDetailTableViewCell*>(cell.get()))
            row->popView()->setHidden(true);
}

void DuelDetailTableView::refreshCollected()
{
    for (const auto& cell : visibleCells())
        if (auto* row = dynamic_cast<DuelDetailTableViewCell*>(cell.get()))
            row->refreshCollected();
}

// Starting to scroll closes the menus of the visible rows.
void DuelDetailTableView::scrollViewWillBeginDragging(kit::ScrollView&) { tapBanUserAction(); }

// MARK: DuelDetailTableViewCellDelegate

void DuelDetailTableView::sendButtonDone(const kit::PictureFile& file, const std::string& key, const DuelDetailComListModel& reply,
    const kit::ImagePtr& shown)
{
    if (auto owner = delegate())
        owner->sendButtonDone(file, key, reply, shown);
}

void DuelDetailTableView::collectButtonDone(const kit::PictureFile& file, const std::string& key, const DuelDetailComListModel& reply,
    const kit::ImagePtr& shown)
{
    if (auto owner = delegate())
        owner->collectButtonDone(file, key, reply, shown);
}

// Without a screen nothing changes. Otherwise all flags are cleared before this row's is set, so
// at most one row is marked. The flag has to be set before the reload, which hides the panel of
// each cell it reuses; the model keeps the state across that.
void DuelDetailTableView::clickTapDone(const kit::ImagePtr& image, DuelDetailTableViewCell& cell)
{
    auto owner = delegate();
    if (!owner)
        return;
    owner->clickTapDone(image, cell);
    clearShownButtons();
    cell.showPanel();
    if (cell.duelDetailComModel())
        cell.duelDetailComModel()->showButton = true;
    reloadData();
}

void DuelDetailTableView::longGestureActionWithCell(DuelDetailTableViewCell& cell)
{
    if (auto owner = delegate())
        owner->longGestureAction(cell);
}

void DuelDetailTableView::tapBanUserActionWithCell(DuelDetailTableViewCell& cell)
{
    if (auto owner = delegate())
        owner->tapBanUserActionWithCell(cell);
}

// Handled within the list: the other visible rows close their menus, and the tapped row's menu is
// left as it is. Cells whose index lies past the end of the current data are passed over.
void DuelDetailTableView::tapAvatarActionWithCell(DuelDetailTableViewCell& cell)
{
    for (const auto& visible : visibleCells()) {
        auto* row = dynamic_cast<DuelDetailTableViewCell*>(visible.get());
        if (row && row != &cell && row->rowIndex < m_dataList->size())
            row->popView()->setHidden(true);
    }
}

void DuelDetailTableView::clickContentViewTapWithCell(DuelDetailTableViewCell& cell)
{
    // The flags are cleared even when the screen has gone, so the reload below finds no row
    // marked.
    clearShownButtons();
    if (auto owner = delegate())
        owner->clickContentViewTapWithCell();
    cell.hidePanel();
    reloadData();
}

} // namespace mirel
