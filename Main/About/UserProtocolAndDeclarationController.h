/*
 * Declares a page that is both data source and delegate of its own table, so the row count, row
 * height, cells and taps are answered in one class. The table and the notice label are created
 * when the view loads, and their accessors return null before that. The title label is held by its
 * own member, which exists from construction.
 */
#pragma once

#include "Kit/UI/Lists/TableViewDelegate.h"
#include "Main/About/AgreementDocumentController.h"
#include "Main/Screens/BaseViewController.h"

#include <memory>

namespace kit {
class Label;
class TableView;
} // namespace kit

namespace mirel {

// The agreements page ("协议及声明"): the app's icon, name and version, the notice that the app is
// free of charge, rows to the licence and the intellectual-property statement, two credit lines.
class UserProtocolAndDeclarationController : public BaseViewController, public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    static constexpr const char* pageTitle = "协议及声明";
    // The leading spaces indent the first line and count in the height measurement, since the same
    // string is both shown and measured.
    static constexpr const char* freeNotice
        = "    Mirelka为免费软件，Mirelka官方不对用户收取任何费用，用户在使用Mirelka过程中所产生的移动业务的数据费用皆由通信运营商收取。"
          "我们建议用户向移动通信运营商定制合适的流量套餐，或者选择WIFI网络使用Mirelka，以减少相关的上网数据费用。";

    UserProtocolAndDeclarationController();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<kit::TableView>& ourInfoTableView() const { return m_ourInfoTableView; }
    const std::shared_ptr<kit::Label>& titleLable() const { return m_titleLable.label(); }
    const std::shared_ptr<kit::Label>& noticeLabel() const { return m_noticeLabel; }

    // Must match the number of row titles and of tap branches in the source file.
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override { return 2; }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    // The cell's fixed offsets rest on this height: the title takes 13.5 + 17 + 13.5 = 44, and the
    // bottom line sits at 43.5.
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 44; }
    void didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;

private:
    void initSubViews();
    std::shared_ptr<kit::View> createTableHeaderView();
    std::shared_ptr<kit::View> creatTableFooterView();

    AgreementTitle m_titleLable;
    std::shared_ptr<kit::TableView> m_ourInfoTableView;
    // Also a subview of the table's header; kept here so that noticeLabel() can reach it.
    std::shared_ptr<kit::Label> m_noticeLabel;
};

} // namespace mirel
