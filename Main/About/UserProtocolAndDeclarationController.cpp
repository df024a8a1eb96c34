/*
 * Builds a page around one table: a header view, two rows that each push a document page, and a
 * footer with credit lines. Loading the view creates the table, and the controller itself supplies
 * the cells and handles the taps. A row's number is all that ties its title to the page it opens,
 * so the title array, the row count in the class and the branches of the tap handler have to
 * change together. The title label follows the page's appearing and disappearing rather than its
 * loading.
 */
#include "Main/About/UserProtocolAndDeclarationController.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/About/AboutTable.h"
#include "Main/About/RegisterProtocolViewController.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

namespace {

constexpr const char* kDocumentRowTitles[] = {RegisterProtocolViewController::pageTitle, IntellectualPropertyRightsController::pageTitle};

void addDeclarationHairline(kit::View& parent, const kit::Rect& frame)
{
    auto line = std::make_shared<kit::ImageView>(frame);
    line->setBackgroundColor(hexColor(0xD4D4D4));
    parent.addSubview(line);
}

} // namespace

UserProtocolAndDeclarationController::UserProtocolAndDeclarationController()
    : m_titleLable(pageTitle)
{
}

void UserProtocolAndDeclarationController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    initSubViews();
}

void UserProtocolAndDeclarationController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Shown on each appearance, not once at loading, because viewWillDisappear hides it when a
    // document page is pushed over this one.
    m_titleLable.show(*this);
}

void UserProtocolAndDeclarationController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    m_titleLable.hide();
}

void UserProtocolAndDeclarationController::initSubViews()
{
    // Both builders finish before makeAboutTable is entered, so m_noticeLabel is set by then. C++
    // leaves the order of the two calls open, so neither may depend on the other.
    m_ourInfoTableView = makeAboutTable(*this, screenHeight() - topBarsHeight, createTableHeaderView(), creatTableFooterView());
}

std::shared_ptr<kit::View> UserProtocolAndDeclarationController::createTableHeaderView()
{
    const double W = screenWidth();
    auto header = std::make_shared<kit::View>(kit::Rect {0, 0, W, 222});
    auto icon = std::make_shared<kit::ImageView>(kit::Rect {(W - 88) / 2, 28, 88, 88});
    icon->setImage(kit::Image::named("icon.png"));
    header->addSubview(icon);

    // Returns the label so that the next one can be placed from its bottom edge; the label is
    // already in the header by then.
    auto makeLabel = [&](const std::string& text, double top, std::uint32_t colour) {
        auto label = std::make_shared<kit::Label>(kit::Rect {0, top, W, 15});
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setFont(systemFont(15));
        label->setTextColor(hexColor(colour));
        label->setText(text);
        header->addSubview(label);
        return label;
    };
    auto name = makeLabel("Mirelka", icon->bottom() + 14, 0x323232);
    auto version = makeLabel("V" + AppConfig::shared().appVersion, name->bottom() + 8, 0x646464);

    // The tops add up from the icon: 28 + 88 = 116, the name at 130, the version at 153, and the
    // notice at 153 + 15 + 28 = 196.
    m_noticeLabel = std::make_shared<kit::Label>(kit::Rect {28, version->bottom() + 28, W - 56, 15});
    m_noticeLabel->setTextAlignment(kit::TextAlignment::Left);
    m_noticeLabel->setFont(systemFont(15));
    m_noticeLabel->setTextColor(hexColor(0x777777));
    m_noticeLabel->setNumberOfLines(0);
    m_noticeLabel->setText(freeNotice);
    // Replaces the placeholder height of 15. The text, font and width measured here must stay the
    // same as the label's own, or the frame no longer fits the wrapped notice.
    m_noticeLabel->setHeight(UIUtilTool::calculationTextHeightWithFont(systemFont(15), freeNotice, W - 56));
    header->addSubview(m_noticeLabel);
    // 190 above the notice and 51 below it: the rows start 45 points under its last line.
    header->setHeight(m_noticeLabel->height() + 241);
    return header;
}

std::shared_ptr<kit::View> UserProtocolAndDeclarationController::creatTableFooterView()
{
    const double W = screenWidth();
    auto footer = std::make_shared<kit::View>(kit::Rect {0, 0, W, 155});
    footer->setBackgroundColor(kit::Color::clear());
    const char* credits[] = {"Mirelka 2026", "版权所有"};
    for (int i = 0; i < 2; ++i) {
        // The tops are 113 and 130, so the second line ends at 140 and leaves 15 points of the
        // footer below it.
        auto label = std::make_shared<kit::Label>(kit::Rect {0, 113.0 + 17 * i, W, 10});
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setFont(systemFont(10));
        label->setTextColor(hexColor(0xADADAD));
        label->setText(credits[i]);
        footer->addSubview(label);
    }
    return footer;
}

std::shared_ptr<kit::TableViewCell> UserProtocolAndDeclarationController::cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    const double W = screenWidth();
    auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    // Keeps the index inside the two-entry title array; a row past it gets a blank cell.
    if (indexPath.row > 1)
        return cell;
    auto& content = *cell->contentView();
    const char* title = kDocumentRowTitles[indexPath.row];
    auto label = std::make_shared<kit::Label>(kit::Rect {0, 13.5, 0, 17});
    label->setFont(systemFont(17));
    label->setTextColor(hexColor(0x00BBF3));
    label->setText(title);
    // The label starts with zero width and is sized to its text, then centred alone. With W = 320
    // and a text 120 wide, it spans 100 to 220 and the arrow starts at 230, outside the centring.
    double width = UIUtilTool::calculationTextSizeWithFont(systemFont(17), std::string(title)).width;
    label->setWidth(width);
    label->setLeft((W - width) / 2);
    content.addSubview(label);
    auto arrow = std::make_shared<kit::ImageView>(kit::Rect {label->right() + 10, 14.5, 8, 15});
    arrow->setImage(kit::Image::named("protocol_next.png"));
    content.addSubview(arrow);
    // Only the first row draws a top line; the second is bounded above by the first row's bottom
    // line, which avoids a double stroke.
    if (indexPath.row == 0)
        addDeclarationHairline(content, {0, 0, W, 0.5});
    addDeclarationHairline(content, {0, 43.5, W, 0.5});
    return cell;
}

void UserProtocolAndDeclarationController::didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, false);
    auto* nav = navigationController();
    // Without a navigation controller there is nowhere to push, so the tap only clears the
    // selection.
    if (!nav)
        return;
    if (indexPath.row == 0)
        nav->pushViewController(std::make_shared<RegisterProtocolViewController>(), true);
    else if (indexPath.row == 1)
        nav->pushViewController(std::make_shared<IntellectualPropertyRightsController>(), true);
}

} // namespace mirel
