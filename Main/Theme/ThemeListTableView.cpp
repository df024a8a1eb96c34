/*
 * Shows the featured cards in one row, followed by the themes the user follows, one per section.
 * The data list is expected to hold the featured group at section 0; the type of the model at a
 * section decides its height, header, cell and tap. The longest introduction sets one height for
 * all cards, and both the row height and the grid built inside the row start from it, so the two
 * calculations must stay in step. Taps on cards are handled by the grid, taps on followed themes
 * by the table, and the find-more entry goes to the delegate.
 */
#include "Main/Theme/ThemeListTableView.h"

#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/Common.h"
#include "Main/Support/DisplayName.h"
#include "Main/Support/TextMeasuring.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Theme/ThemeHeadCollectionView.h"

#include <cmath>

namespace mirel {

namespace {

// Gaps of the featured grid: its insets above and below the cards, and between card rows.
constexpr double kCardsTopInset = 10;
// These gaps are used twice, by `featuredRowHeight` and by the grid's flow layout, so the row's
// height follows when one is changed here.
constexpr double kCardsBottomInset = 25;
constexpr double kCardLineSpacing = 10;
constexpr double kThemeTagHeight = 25;

std::shared_ptr<kit::ImageView> themeTag(const char* picture, kit::Rect frame)
{
    auto tag = std::make_shared<kit::ImageView>(frame);
    // The right 10 points of the picture keep their shape and the rest stretches, so one picture
    // serves tags of different widths. If the picture is not found, the tag still comes back and
    // can carry its label.
    if (auto image = kit::Image::named(picture))
        tag->setImage(image->resizable({0, 0, 0, 10}, kit::ResizingMode::Stretch));
    return tag;
}

} // namespace

// The height of a card whose introduction is `longestIntroduction`, measured at the width the card
// gives it: a screen of 375 makes cards of 109 and text 89 wide. The fixed 127 points cover the
// rest of the card. `ThemeHeadCell` leaves its introduction the card height less 123, so a text of
// 50 makes a card of 177 with room for 54, and the longest text still fits after the height is
// truncated. Change the two together.
double featuredCardHeight(const std::string& longestIntroduction, double screenWidth)
{
    const double w = screenWidth - 30 - 18;
    const double h = longestIntroduction.empty() ? 0 : UIUtilTool::calculationTextHeightWithFont(kit::Font::system(12.5), longestIntroduction, w / 3 - 20);
    return h + 102 + 12 + 5 + 5 + 3;
}

double featuredRowHeight(std::size_t cardCount, double cardHeight)
{
    // Rounds up to whole rows of three, so 4 cards make 2 rows, and keeps one row for an empty
    // group.
    const double rows = std::max<std::size_t>(1, (cardCount + 2) / 3);
    // Two rows of 160 give 10 + 320 + 10 + 25 = 365. The margin above and the two tags then bring
    // the whole row to 425, the same stack `featuredCell` builds.
    const double grid = kCardsTopInset + rows * cardHeight + (rows - 1) * kCardLineSpacing + kCardsBottomInset;
    return 10 + kThemeTagHeight + grid + kThemeTagHeight;
}

// Picks the longest introduction by UTF-16 length, so that only one text has to be measured for
// all cards. Null records are skipped, the first of equally long texts wins, and the answer is
// empty when there are no records or none has an introduction.
std::string getTheMaxLengthWithString(const FeaturedThemes& records)
{
    std::string best;
    std::size_t bestLength = 0;
    for (const auto& record : records) {
        if (!record)
            continue;
        const std::size_t length = kit::utf16Length(record->info);
        if (length > bestLength) {
            best = record->info;
            bestLength = length;
        }
    }
    return best;
}

// --- ThemeCell -------------------------------------------------------------------------------

ThemeCell::ThemeCell()
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier)
{
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    const kit::Color grey = kit::Color::rgb255(245, 245, 245);
    setBackgroundColor(grey);
    contentView()->setBackgroundColor(grey);
    // The card's size is settled here from the screen and the row height; `layoutSubviews` reads
    // it back and places the contents by it.
    m_cardView = std::make_shared<kit::View>(kit::Rect {15, 0, screenWidth() - 30, rowHeight});
    m_cardView->setBackgroundColor(kit::Color::white());
    m_cardView->setCornerRadius(3);
    m_cardView->setBorderWidth(0.5);
    m_cardView->setBorderColor(kit::Color::rgb255(206, 206, 206));
    m_cardView->setClipsToBounds(true);
    m_avatarImageView = std::make_shared<kit::ImageView>(kit::Rect {10, 10, 63, 63});
    m_avatarImageView->setCornerRadius(3);
    m_avatarImageView->setBorderWidth(0.5);
    m_avatarImageView->setBorderColor(kit::Color::rgb255(206, 206, 206));
    m_avatarImageView->setClipsToBounds(true);
    m_avatarImageView->setContentMode(kit::ContentMode::ScaleAspectFill);
    // Starts with a picture because no size is set for this view: layout moves only its right and
    // bottom edges.
    m_idImageView = std::make_shared<kit::ImageView>(kit::Image::named("chuangshiren.png"));
    m_themeTitleLabel = std::make_shared<kit::Label>();
    m_themeTitleLabel->setFont(kit::Font::system(15));
    m_themeTitleLabel->setTextColor(kit::Color::rgb255(50, 50, 50));
    m_themeConmentLabel = std::make_shared<kit::Label>();
    m_themeConmentLabel->setFont(kit::Font::system(13));
    m_themeConmentLabel->setTextColor(kit::Color::rgb255(144, 144, 144));
    m_themeConmentLabel->setNumberOfLines(2);
    m_themeEmojiCountLabel = std::make_shared<kit::Label>();
    m_themeEmojiCountLabel->setTextAlignment(kit::TextAlignment::Right);
    contentView()->addSubview(m_cardView);
    // These go into the card, so their frames count from its corner and its rounded edge clips
    // them. The badge comes after the avatar to lie above it.
    for (auto& v : std::initializer_list<std::shared_ptr<kit::View>> {m_avatarImageView, m_idImageView, m_themeTitleLabel, m_themeConmentLabel,
             m_themeEmojiCountLabel})
        m_cardView->addSubview(v);
}

void ThemeCell::setThemeModel(std::shared_ptr<ThemeListModel> model)
{
    // Only stores the model; the labels and pictures change at the next layout pass.
    m_themeModel = std::move(model);
    setNeedsLayout();
}

void ThemeCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    if (!m_themeModel)
        return;
    const ThemeListModel& theme = *m_themeModel;
    const double cardWidth = m_cardView->width();
    const double cardHeight = m_cardView->height();
    m_avatarImageView->setFrame({10, (cardHeight - 63) / 2, 63, 63});
    showAvatar(*m_avatarImageView, m_avatarUrl, theme.cover);
    // Only a founder or an assistant wears a badge; any other role, known or not, shows none.
    const char* badge = theme.role == "founder" ? "chuangshiren.png" : theme.role == "assist" ? "guanliyuan.png" : nullptr;
    // Picture and visibility are both set on every pass, since a reused cell may still wear the
    // badge of the theme it showed before.
    m_idImageView->setImage(badge ? kit::Image::named(badge) : nullptr);
    m_idImageView->setHidden(!badge);
    m_idImageView->setRight(m_avatarImageView->right());
    m_idImageView->setBottom(m_avatarImageView->bottom());

    const double textLeft = m_avatarImageView->right() + 8;
    // Text starts at 10 + 63 + 8 = 81, so a card 345 wide leaves 245 after the right margin of 19.
    const double textWidth = cardWidth - textLeft - 19;
    m_themeTitleLabel->setFrame({textLeft, m_avatarImageView->top(), textWidth, 15});
    m_themeTitleLabel->setText(displayName(theme.title));
    m_themeConmentLabel->setFrame({textLeft, m_themeTitleLabel->bottom() + 4, textWidth, 35});
    m_themeConmentLabel->setText(theme.info);

    const std::string number = "+" + std::to_string(theme.new_emotion_num);
    // The number is red and the suffix grey.
    kit::AttributedString count(number, {.font = kit::Font::system(12), .foregroundColor = kit::Color::rgb255(244, 86, 66)});
    count.append("新图", {.font = kit::Font::system(12), .foregroundColor = kit::Color::rgb255(144, 144, 144)});
    m_themeEmojiCountLabel->setAttributedText(count);
    // The box is a fixed 200 wide with right-aligned text, so a longer number grows to the left
    // while the right edge stays 8 points inside the card.
    m_themeEmojiCountLabel->setFrame({cardWidth - 8 - 200, cardHeight - 6 - 15, 200, 15});
}

// --- ThemeListTableView ----------------------------------------------------------------------

ThemeListTableView::ThemeListTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : kit::TableView(frame, style)
{
    // The table answers its own data and delegate calls, so the overrides below take effect
    // without an outside data source.
    useOwnDataSourceAndDelegate(this);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    setBackgroundColor(kit::Color::rgb255(245, 245, 245));
}

std::shared_ptr<FeaturedThemes> ThemeListTableView::featured() const { return dataListItem<FeaturedThemes>(*m_dataList, 0); }

// Refreshes the longest introduction and the card height from the current data. The height
// callback and the cell builder each call it before reading `m_cardHeight`, so neither depends on
// the other having run first or on a value from older data.
void ThemeListTableView::measureFeatured()
{
    auto cards = featured();
    m_maxString = cards ? getTheMaxLengthWithString(*cards) : std::string();
    m_cardHeight = featuredCardHeight(m_maxString, screenWidth());
}

std::size_t ThemeListTableView::numberOfSectionsInTableView(kit::TableView&) { return m_dataList->size(); }

// One row to a section, so that the section headers can make the gaps between theme cards.
std::size_t ThemeListTableView::numberOfRowsInSection(kit::TableView&, std::size_t) { return 1; }

std::optional<double> ThemeListTableView::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    if (auto cards = dataListItem<FeaturedThemes>(*m_dataList, indexPath.section)) {
        measureFeatured();
        // Truncated because the grid takes its card height as an int. A measured 172.6 counts as
        // 172 in both places; left whole here, two rows of cards would make this row 1.2 points
        // taller than its content.
        return featuredRowHeight(cards->size(), std::trunc(m_cardHeight));
    }
    return ThemeCell::rowHeight;
}

std::optional<double> ThemeListTableView::heightForHeaderInSection(kit::TableView&, std::size_t section)
{
    return dataListItem<FeaturedThemes>(*m_dataList, section) ? 0.1 : 10;
}

std::optional<double> ThemeListTableView::heightForFooterInSection(kit::TableView&, std::size_t)
{
    // A single entry means the featured group alone, with no followed theme, and gets the tall
    // footer with the empty picture. The test looks at the count and not the kind, so it relies on
    // the featured entry being in the list.
    return m_dataList->size() == 1 ? emptyFooterHeight : 0.1;
}

std::shared_ptr<kit::View> ThemeListTableView::viewForHeaderInSection(kit::TableView&, std::size_t) { return std::make_shared<kit::View>(); }

std::shared_ptr<kit::View> ThemeListTableView::viewForFooterInSection(kit::TableView&, std::size_t)
{
    // The same test as for the footer's height; the two must agree, or the picture would be put in
    // a footer 0.1 high.
    if (m_dataList->size() != 1)
        return nullptr;
    const double W = screenWidth();
    auto footer = std::make_shared<kit::View>(kit::Rect {0, 0, W, emptyFooterHeight});
    footer->setBackgroundColor(kit::Color::clear());
    // Centred across the screen: a width of 375 puts its left edge at 41.
    auto picture = std::make_shared<kit::ImageView>(kit::Rect {(W - 293) / 2, 68, 293, 91});
    picture->setImage(kit::Image::named("queshengtu.png"));
    footer->addSubview(picture);
    return footer;
}

std::shared_ptr<kit::TableViewCell> ThemeListTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    // The two kinds of row use separate reuse identifiers, so a cell filled with the featured
    // content is not handed out for a theme.
    if (dataListItem<FeaturedThemes>(*m_dataList, indexPath.section))
        return featuredCell(table);
    auto cell = std::dynamic_pointer_cast<ThemeCell>(table.dequeueReusableCell(ThemeCell::reuseIdentifier));
    if (!cell)
        cell = std::make_shared<ThemeCell>();
    cell->setThemeModel(dataListItem<FindThemeModel>(*m_dataList, indexPath.section));
    // Setting the model only marks the cell for layout; this fills it before it goes back to the
    // table.
    cell->layoutIfNeeded();
    return cell;
}

// Builds the featured row from top to bottom: the section tag, the grid of cards, then the
// followed count with the find-more entry beside it. Each part is placed by the bottom of the one
// above, so the grid must have its final height before the lower line is made.
std::shared_ptr<kit::TableViewCell> ThemeListTableView::featuredCell(kit::TableView& table)
{
    auto cell = table.dequeueReusableCell(featuredReuseIdentifier);
    if (!cell)
        cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, featuredReuseIdentifier);
    cell->setBackgroundColor(kit::Color::clear());
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    auto& content = *cell->contentView();
    content.setBackgroundColor(kit::Color::clear());
    // A reused cell still holds the views of its last build, which would pile up under the new
    // ones. The list shrinks with each removal, so the loop asks for the last view afresh each
    // time.
    while (!content.subviews().empty())
        content.subviews().back()->removeFromSuperview();

    const double W = screenWidth();
    measureFeatured();
    auto cards = featured();

    auto sectionTag = themeTag("bg5.png", {0, 10, 94, kThemeTagHeight});
    // The label is 10 points narrower than the tag and right-aligned, which keeps the text clear
    // of the tag's unstretched end.
    auto sectionLabel = std::make_shared<kit::Label>(kit::Rect {0, 0, 94 - 10, kThemeTagHeight});
    sectionLabel->setText("精选主题区");
    sectionLabel->setTextAlignment(kit::TextAlignment::Right);
    sectionLabel->setFont(kit::Font::system(14));
    sectionLabel->setTextColor(kit::Color::white());
    sectionTag->addSubview(sectionLabel);
    content.addSubview(sectionTag);

    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->scrollDirection = kit::ScrollDirection::Vertical;
    layout->sectionInset = {kCardsTopInset, 15, kCardsBottomInset, 15};
    layout->minimumLineSpacing = kCardLineSpacing;
    // The height of 100 is provisional and replaced below once the layout knows its content.
    auto grid = std::make_shared<ThemeHeadCollectionView>(kit::Rect {0, sectionTag->bottom(), W, 100}, layout);
    if (cards)
        grid->dataList().insert(grid->dataList().end(), cards->begin(), cards->end());
    // Needs `measureFeatured` above to have run, and must be set before the reload, since the item
    // size is read from it.
    grid->setCellHeight(static_cast<int>(std::trunc(m_cardHeight)));
    content.addSubview(grid);
    // The order matters here: the reload takes in the cards, the layout pass places them, and only
    // then does the content size give the grid's real height.
    grid->reloadData();
    grid->layoutIfNeeded();
    grid->setHeight(layout->collectionViewContentSize().height);
    // The grid is as tall as its content, so scrolling is left to the table around it.
    grid->setScrollEnabled(false);
    m_featuredGrid = grid;

    auto followedTag = themeTag("bg4.png", {0, grid->bottom(), 140, kThemeTagHeight});
    auto followedLabel = std::make_shared<kit::Label>(kit::Rect {10, 0, 140, kThemeTagHeight});
    // Leaves out the featured entry: 6 entries show as 5 followed themes. The count cannot wrap
    // below zero, since this cell is built only for an entry found in the list.
    followedLabel->setText("我关注的主题(" + std::to_string(m_dataList->size() - 1) + ")");
    followedLabel->setTextAlignment(kit::TextAlignment::Left);
    followedLabel->setFont(kit::Font::system(14));
    followedLabel->setTextColor(kit::Color::rgb255(100, 100, 100));
    // Measured after text and font are set, as both decide the width. The tag takes 20 more, 10 on
    // either side of the text: a label of 110 makes a tag of 130.
    followedLabel->setWidth(calculationTextSize(followedLabel->text(), followedLabel->font()).width);
    followedTag->setWidth(followedLabel->width() + 20);
    followedTag->addSubview(followedLabel);
    content.addSubview(followedTag);

    auto findMore = std::make_shared<kit::View>(kit::Rect {W - 115, followedTag->top(), 115, kThemeTagHeight});
    findMore->setTag(findMoreTag);
    auto moreLabel = std::make_shared<kit::Label>(kit::Rect {0, 0, 115, kThemeTagHeight});
    moreLabel->setText("发现更多主题");
    moreLabel->setTextAlignment(kit::TextAlignment::Left);
    moreLabel->setFont(kit::Font::system(14));
    moreLabel->setTextColor(kit::Color::rgb255(65, 190, 115));
    moreLabel->setWidth(calculationTextSize(moreLabel->text(), moreLabel->font()).width);
    findMore->addSubview(moreLabel);
    // Follows the measured text at a gap of 7; its height of 14 is centred in the 25-point line,
    // at 5.5.
    auto arrow = std::make_shared<kit::ImageView>(kit::Rect {moreLabel->right() + 7, (kThemeTagHeight - 14) / 2, 8, 14});
    arrow->setImage(kit::Image::named("next_t.png"));
    findMore->addSubview(arrow);
    // Bound weakly, so the recognizer, which the table holds through its cell, does not hold the
    // table in turn. The recognizer's arguments are dropped because `tapMoreClick` takes none.
    findMore->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &ThemeListTableView::tapMoreClick)));
    content.addSubview(findMore);
    return cell;
}

void ThemeListTableView::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto theme = dataListItem<FindThemeModel>(*m_dataList, indexPath.section);
    if (!theme)
        return; // the featured row: its cards and its find-more entry take the taps
    // Both entries are logged before the navigation controller is looked up, so a tap is recorded
    // even when there is none and no page opens.
    LogRequestModel::postJsonLogWithAction("main_theme_favourite", theme->title);
    LogRequestModel::postJsonLogWithAction("theme_detail_pv_from_favourite", theme->title);
    auto controller = viewController();
    if (auto* nav = controller ? controller->navigationController() : nullptr)
        openThemePage(*nav, theme->themeid, theme->title);
}

void ThemeListTableView::tapMoreClick()
{
    LogRequestModel::postJsonLogWithAction("theme_detail_pv_from_find_more", std::string("发现更多"));
    LogRequestModel::postJsonLogWithAction("main_theme_find_more", std::string());
    // The delegate is held weakly and may be gone by now; the tap is then logged but opens
    // nothing.
    if (auto delegate = m_delegate.lock())
        delegate->pushUpViewController();
}

} // namespace mirel
