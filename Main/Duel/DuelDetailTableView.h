#pragma once

#include "Kit/Graphics/Geometry.h"
#include "Main/Duel/DuelDetailTableViewCell.h"
#include "Main/Model/DuelDetailComListModel.h"
#include "Main/Screens/BaseTableView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace mirel {

// What the reply list tells the thread screen. The row is passed last.
class DuelDetailTableViewDelegate {
public:
    virtual ~DuelDetailTableViewDelegate() = default;
    virtual void collectButtonDone(const kit::PictureFile& file, const std::string& key, const DuelDetailComListModel& reply, const kit::ImagePtr& shown) = 0;
    virtual void sendButtonDone(const kit::PictureFile& file, const std::string& key, const DuelDetailComListModel& reply, const kit::ImagePtr& shown) = 0;
    virtual void clickTapDone(const kit::ImagePtr& image, DuelDetailTableViewCell& cell) = 0;
    virtual void longGestureAction(DuelDetailTableViewCell& cell) = 0;
    virtual void tapBanUserActionWithCell(DuelDetailTableViewCell& cell) = 0;
    virtual void clickContentViewTapWithCell() = 0;
};

// The sizes of thread rows by the main screen's mode in pixels: S for 640 x 960 and 640 x 1136,
// L for 750 x 1334, 1125 x 2001 and 1242 x 2208, anything else neither.
enum class DuelScreenClass { S, L, Other };
DuelScreenClass duelScreenClassFor(kit::Size modePixels);
DuelScreenClass duelScreenClass();
// The room a bubble leaves at the right edge: 45 on class S, else 55.
double duelBubbleMargin(DuelScreenClass screenClass);

// The reply list of a duel thread: one DuelDetailTableViewCell per row of `dataList`
// (DuelDetailComListModel). It keeps the row-level state (which row shows its send and collect
// buttons, which menu is open) and passes the rows' actions on to the screen.
class DuelDetailTableView : public BaseTableView, public DuelDetailTableViewCellDelegate {
public:
    DuelDetailTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "DuelDetailTableView"; }

    void setDuelDetailTableViewDelegate(std::weak_ptr<DuelDetailTableViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::int64_t topicId = 0;
    std::int64_t originalPosterId = 0;

    // A row's height: a text row is its wrapped text plus 95; a picture row 195, or 60 for a
    // picture taken down (an address holding ".ban"). `textHeight` measures the text at a width.
    static double rowHeight(const DuelDetailComListModel& row, double screenWidth, DuelScreenClass screenClass);
    // The width a text row's label takes: its one-line width when that fits the bubble's room,
    // else the room less 28.
    static double textWidthFor(double singleLineWidth, double screenWidth, DuelScreenClass screenClass);

    std::shared_ptr<DuelDetailComListModel> rowAt(std::size_t index) const;
    // Hides the menu of every row on screen.
    void tapBanUserAction();
    // The rows on screen read again whether their pictures are favourites (another screen may
    // have collected one or the favourites lost one).
    void refreshCollected();

    // Data source and delegate.
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t) override { return 0.1; }
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t) override { return 0.1; }
    void scrollViewWillBeginDragging(kit::ScrollView& scrollView) override;

    // DuelDetailTableViewCellDelegate
    void sendButtonDone(const kit::PictureFile& file, const std::string& key, const DuelDetailComListModel& reply, const kit::ImagePtr& shown) override;
    void collectButtonDone(const kit::PictureFile& file, const std::string& key, const DuelDetailComListModel& reply, const kit::ImagePtr& shown) override;
    void clickTapDone(const kit::ImagePtr& image, DuelDetailTableViewCell& cell) override;
    void longGestureActionWithCell(DuelDetailTableViewCell& cell) override;
    void tapBanUserActionWithCell(DuelDetailTableViewCell& cell) override;
    void tapAvatarActionWithCell(DuelDetailTableViewCell& cell) override;
    void clickContentViewTapWithCell(DuelDetailTableViewCell& cell) override;

private:
    std::shared_ptr<DuelDetailTableViewDelegate> delegate() const { return m_delegate.lock(); }
    void clearShownButtons();
    double cachedTextHeight(const std::string& content, double width);

    std::weak_ptr<DuelDetailTableViewDelegate> m_delegate;
    // Wrapped heights of reply texts by width, so a reload measures each text once.
    std::unordered_map<std::string, double> m_textHeights;
};

} // namespace mirel
