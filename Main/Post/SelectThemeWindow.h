#pragma once

#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Lists/TableViewDelegate.h"
#include "Kit/UI/Views/Window.h"

#include <cstdint>
#include <memory>

namespace mirel {

// The side of the post-kind chooser's owner: told of a tap on the dimmed area, and of the kind
// of the chosen row (1 picture duel, 2 picture request, 3 discussion).
class SelectPlaceWindowTapClickDelegate {
public:
    virtual ~SelectPlaceWindowTapClickDelegate() = default;
    virtual void selectPlaceWindowTapClick() = 0;
    virtual void selectTableViewCell(std::int64_t kind) = 0;
};

// The post-kind chooser: a window of its own over the whole screen that dims it and shows a
// white panel headed "选择发帖类型" with three fixed rows, a picture request, a picture duel and a
// discussion. It reports a choice or a tap on the dimmed area to its owner and does nothing
// else: it never hides itself and never opens anything. Taps on the panel outside the rows go
// nowhere.
class SelectThemeWindow : public kit::Window, public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    static constexpr double chooserLevel = 1003;
    static constexpr const char* headerText = "选择发帖类型";

    // The owners pass the whole screen. The rows are wired to the chooser here, once it is shared.
    static std::shared_ptr<SelectThemeWindow> create(const kit::Rect& frame);
    explicit SelectThemeWindow(const kit::Rect& frame);
    const char* className() const override { return "SelectThemeWindow"; }

    const std::shared_ptr<kit::TableView>& selectTableView() const { return m_selectTableView; }
    const std::shared_ptr<kit::View>& maskBackView() const { return m_maskBackView; }
    // The white panel holding the header and the rows.
    const std::shared_ptr<kit::View>& panelView() const { return m_panel; }
    const std::shared_ptr<kit::Label>& headerLabel() const { return m_header; }
    std::weak_ptr<SelectPlaceWindowTapClickDelegate> selectDelegate;

    // The kind a row reports: row 0 a picture request (2), row 1 a picture duel (1), row 2 a
    // discussion (3); 0 for any other row.
    static std::int64_t kindOfRow(std::size_t row);

    void selectPlaceWindowTapClick();

    std::size_t numberOfSectionsInTableView(kit::TableView&) override { return 1; }
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override { return 3; }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t) override { return kTiny; }
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t) override { return kTiny; }
    void didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;

private:
    static constexpr double kTiny = 0.001;
    void initSubViews();

    std::shared_ptr<kit::TableView> m_selectTableView;
    std::shared_ptr<kit::View> m_maskBackView;
    std::shared_ptr<kit::View> m_panel;
    std::shared_ptr<kit::Label> m_header;
};

} // namespace mirel
