#pragma once

#include "Kit/UI/Lists/TableViewDelegate.h"
#include "Main/Screens/BaseViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {
class Button;
class Label;
class TableView;
} // namespace kit

namespace mirel {

// The about page, root of the fifth tab ("关于") and pushed from the mine page: the app's icon,
// name and version, four rows (the official QQ group, rating in the store, the agreements, the
// usage help) and the feedback button.
class AboutUsViewController : public BaseViewController, public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    static constexpr double rowHeight = 44;
    static constexpr const char* joinGroupFormat
        = "mqqapi://card/show_pslcard?src_type=internal&version=1&uin=%@&key=%@&card_type=group&source=external";

    AboutUsViewController() = default;
    void viewDidLoad() override;

    // The QQ group's join address, or nothing when the group number is not one: the number
    // comes from the online settings, outside input, and only 5 to 12 digits are taken.
    static std::optional<std::string> joinGroupAddress(const std::string& group, const std::string& key);
    static bool isGroupNumber(const std::string& text);
    // The store page to open on a system of that version.
    static std::string storePageAddress(double systemVersion);

    // Opens QQ on the group's card when it can; answers whether it could.
    bool joinGroup(const std::string& group, const std::string& key);
    void commentClick();

    const std::shared_ptr<kit::TableView>& ourInfoTableView() const { return m_ourInfoTableView; }
    // The group number as the online settings gave it, when it is one.
    const std::optional<std::string>& qqGroup() const { return m_qqGroup; }
    const std::shared_ptr<kit::Label>& versionLabel() const { return m_versionLabel; }
    const std::shared_ptr<kit::Button>& feedbackButton() const { return m_feedbackButton; }

    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override { return 4; }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return rowHeight; }
    void didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;

private:
    void initSubViews();
    std::shared_ptr<kit::View> createTableHeaderView();
    std::shared_ptr<kit::View> creatTableFooterView();

    std::shared_ptr<kit::TableView> m_ourInfoTableView;
    std::optional<std::string> m_qqGroup;
    std::shared_ptr<kit::Label> m_versionLabel;
    std::shared_ptr<kit::Button> m_feedbackButton;
};

} // namespace mirel
