/*
 * Builds a table with a picture header, four fixed rows and a feedback button, and turns taps into
 * pushed screens or addresses opened through the system. Loading creates the table first and then
 * reads the group number into m_qqGroup, which the first row's cell and its tap both use later.
 * The row index ties the parts together: it picks the icon and title from one array, the extra
 * decoration in the cell builder and the action in the selection switch, so a reordering has to
 * touch all of them.
 */
#include "Main/About/AboutUsViewController.h"

#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Kit/Device/UrlOpener.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Services/OnlineSettings.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/About/AboutTable.h"
#include "Main/About/FeedBackViewController.h"
#include "Main/About/UserHelperController.h"
#include "Main/About/UserProtocolAndDeclarationController.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Support/Common.h"

namespace mirel {

namespace {

struct AboutRow {
    const char* icon;
    const char* title;
};

// The position in this array is the row index. Its length has to agree with numberOfRowsInSection,
// and its order with the cases in didSelectRowAtIndexPath.
constexpr AboutRow kAboutRows[] = {
    {"qq-about.png", "官方QQ群"},
    {"feedback.png", "跪等好评"},
    {"license-agreement.png", "协议声明"},
    {"help.png", "使用帮助"},
};

// The line is an image view without an image, visible only through its background colour; `frame`
// is in the parent's coordinates.
void addAboutHairline(kit::View& parent, const kit::Rect& frame)
{
    auto line = std::make_shared<kit::ImageView>(frame);
    line->setBackgroundColor(hexColor(0xD4D4D4));
    parent.addSubview(line);
}

} // namespace

// The length test also turns away the empty string. Comparing with '0' and '9' directly keeps the
// test independent of the locale and well defined for negative chars: "12345" passes, "1234" is
// too short and "12 345" stops at the space.
bool AboutUsViewController::isGroupNumber(const std::string& text)
{
    if (text.size() < 5 || text.size() > 12)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::optional<std::string> AboutUsViewController::joinGroupAddress(const std::string& group, const std::string& key)
{
    // Callers pass an empty string when no number is known, and this check turns that into no
    // address. The key is not checked, only percent-encoded.
    if (!isGroupNumber(group))
        return std::nullopt;
    // The arguments fill the placeholders in order, the group into `uin` and then the key into
    // `key`.
    return kit::format(joinGroupFormat, kit::percentEncode(group), kit::percentEncode(key));
}

std::string AboutUsViewController::storePageAddress(double systemVersion)
{
    const AppConfig& config = AppConfig::shared();
    // Version 7.0 itself gets the newer address; 6.1 gets the legacy one.
    return systemVersion >= 7.0 ? config.storePageUrl : config.storePageLegacyUrl;
}

void AboutUsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("关于我们");
    initSubViews();
    // The feedback conversation opens from here.
    FeedBackViewController::readAhead();
    // Read once: the page keeps the number it showed first.
    auto group = kit::OnlineSettings::shared().value("qq_group");
    // A missing or malformed setting leaves m_qqGroup empty: the first row then shows no number
    // and tapping it opens nothing.
    if (group && isGroupNumber(*group))
        m_qqGroup = *group;
}

void AboutUsViewController::initSubViews()
{
    // A tab root: the table ends above the tab bar, so its last rows and the feedback button can
    // be scrolled into view on the smallest phone.
    m_ourInfoTableView = makeAboutTable(*this, screenHeight() - topBarsHeight - tabBarHeight, createTableHeaderView(), creatTableFooterView());
}

// The items are stacked from the icon down: it ends at 64 + 88 = 152, the name runs from 166 to
// 181 and the version from 191 to 206, which leaves 16 points of the 222. Changing one height
// moves what is below it, but not the header's own height.
std::shared_ptr<kit::View> AboutUsViewController::createTableHeaderView()
{
    const double W = screenWidth();
    auto header = std::make_shared<kit::View>(kit::Rect {0, 0, W, 222});
    auto icon = std::make_shared<kit::ImageView>(kit::Rect {(W - 88) / 2, 64, 88, 88});
    icon->setImage(kit::Image::named("icon_about.png"));
    header->addSubview(icon);

    // Returns the label so that the next one can be placed under it and the version label can be
    // kept in a member.
    auto makeLabel = [&](const std::string& text, double top) {
        auto label = std::make_shared<kit::Label>(kit::Rect {0, top, W, 15});
        label->setText(text);
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setFont(systemFont(15));
        label->setTextColor(hexColor(0x646464));
        header->addSubview(label);
        return label;
    };
    auto name = makeLabel("Mirelka", icon->bottom() + 14);
    m_versionLabel = makeLabel("V" + AppConfig::shared().appVersion, name->bottom() + 10);
    return header;
}

std::shared_ptr<kit::View> AboutUsViewController::creatTableFooterView()
{
    const double W = screenWidth();
    auto footer = std::make_shared<kit::View>(kit::Rect {0, 0, W, 205});
    footer->setBackgroundColor(kit::Color::clear());
    m_feedbackButton = std::make_shared<kit::Button>(kit::Rect {(W - 208) / 2, 30, 208, 50});
    m_feedbackButton->setBackgroundColor(themeGreenColor());
    m_feedbackButton->setCornerRadius(3);
    m_feedbackButton->setClipsToBounds(true);
    m_feedbackButton->setTitle("意见反馈");
    m_feedbackButton->setTitleColor(kit::Color::white());
    m_feedbackButton->titleLabel()->setFont(systemFont(17));
    // The screen owns the button, so the callback holds the screen weakly; a strong reference
    // would form a cycle that keeps both alive. commentClick takes no parameters, hence the
    // variant that drops the event's arguments.
    m_feedbackButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &AboutUsViewController::commentClick));
    footer->addSubview(m_feedbackButton);
    return footer;
}

// Builds a new cell on each call instead of reusing one, so no subviews from another row have to
// be cleared.
std::shared_ptr<kit::TableViewCell> AboutUsViewController::cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    const double W = screenWidth();
    const std::size_t row = indexPath.row;
    auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    // An index beyond the array gives a blank cell rather than a read past its end.
    if (row >= std::size(kAboutRows))
        return cell;
    auto& content = *cell->contentView();

    auto icon = std::make_shared<kit::ImageView>(kit::Rect {10, 10, 25, 25});
    icon->setImage(kit::Image::named(kAboutRows[row].icon));
    content.addSubview(icon);
    // Centred in the 44-point row: 13.5 + 17 / 2 = 22. The arrow below follows the same sum, 14.5
    // + 15 / 2 = 22.
    auto title = std::make_shared<kit::Label>(kit::Rect {40, 13.5, 100, 17});
    title->setFont(systemFont(17));
    title->setTextColor(hexColor(0x323232));
    title->setText(kAboutRows[row].title);
    content.addSubview(title);
    auto arrow = std::make_shared<kit::ImageView>(kit::Rect {W - 15 - 8, 14.5, 8, 15});
    arrow->setImage(kit::Image::named("arrow_cell.png"));
    content.addSubview(arrow);

    if (row == 0) {
        addAboutHairline(content, {0, 0, W, 0.5});
        // The right edge is at W - 34 and the arrow starts at W - 23, so the right-aligned number
        // stays 11 points clear of it.
        auto number = std::make_shared<kit::Label>(kit::Rect {W - 234, 14.5, 200, 15});
        number->setTextAlignment(kit::TextAlignment::Right);
        number->setFont(systemFont(15));
        number->setTextColor(hexColor(0x9E9E9E));
        number->setText(m_qqGroup.value_or(""));
        number->setTag(1);
        content.addSubview(number);
    }
    // The table's own separators are off, so each row draws its bottom line, from 43.5 to 44. The
    // last row's line starts at the left edge and the others at 40, in line with the title; the 3
    // has to follow the number of rows.
    addAboutHairline(content, row == 3 ? kit::Rect {0, 43.5, W, 0.5} : kit::Rect {40, 43.5, W, 0.5});
    return cell;
}

void AboutUsViewController::didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, false);
    // Null when the page is not inside a navigation controller; the two rows that push a screen
    // then do nothing.
    auto* nav = navigationController();
    switch (indexPath.row) {
    case 0:
        joinGroup(m_qqGroup.value_or(""), AppConfig::shared().qqGroupKey);
        break;
    case 1:
        kit::UrlOpener::shared().openURL(storePageAddress(systemVersionNumber(systemVersion())));
        break;
    case 2:
        if (nav)
            nav->pushViewController(std::make_shared<UserProtocolAndDeclarationController>(), true);
        break;
    case 3:
        if (nav)
            nav->pushViewController(std::make_shared<UserHelperController>(), true);
        break;
    default:
        break;
    }
}

// False covers both an unusable group number and a system that cannot open the address; the row
// tap ignores the result, so neither case shows a message from here.
bool AboutUsViewController::joinGroup(const std::string& group, const std::string& key)
{
    auto address = joinGroupAddress(group, key);
    if (!address)
        return false; // no group number: nothing to open
    auto& opener = kit::UrlOpener::shared();
    bool can = opener.canOpenURL(*address);
    if (can)
        opener.openURL(*address);
    return can;
}

// Each tap pushes a newly created feedback screen; without a navigation controller the tap has no
// effect.
void AboutUsViewController::commentClick()
{
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<FeedBackViewController>(), true);
}

} // namespace mirel
