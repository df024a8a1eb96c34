/*
 * Draws the featured theme cards and opens what a tapped card stands for. The grid is its own data
 * source and delegate: it hands each cell a model from its list, and the cell only stores it and
 * asks for layout, so texts, cover and frames are all filled in during `layoutSubviews`. The owner
 * must fill `dataList` and set the cell height before reloading, since the grid takes its item
 * height from that value and measures nothing itself.
 */
#include "Main/Theme/ThemeHeadCollectionView.h"

#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/Support/Common.h"
#include "Main/Support/DisplayName.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

ThemeHeadCell::ThemeHeadCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    m_cellBgView = std::make_shared<kit::View>();
    m_cellBgView->setCornerRadius(3);
    m_cellBgView->setBorderColor(kit::Color::rgb255(212, 212, 212));
    m_cellBgView->setBorderWidth(screenScale() * 0.5);
    m_cellBgView->setClipsToBounds(true);
    m_cellBgView->setBackgroundColor(kit::Color::white());
    m_imgView = std::make_shared<kit::ImageView>();
    m_imgView->setCornerRadius(3);
    m_imgView->setClipsToBounds(true);
    m_imgView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_titleLabel = std::make_shared<kit::Label>();
    m_titleLabel->setFont(kit::Font::boldSystem(15));
    m_titleLabel->setTextColor(kit::Color::rgb255(50, 50, 50));
    m_contentLabel = std::make_shared<kit::Label>();
    m_contentLabel->setFont(kit::Font::system(12.5));
    m_contentLabel->setTextColor(kit::Color::rgb255(144, 144, 144));
    m_contentLabel->setNumberOfLines(0);
    m_numLabel = std::make_shared<kit::Label>();
    m_numLabel->setFont(kit::Font::system(12));
    m_numLabel->setTextColor(kit::Color::rgb255(144, 144, 144));
    // The background goes in first so the other views, its siblings, are drawn above it.
    for (auto& v : std::initializer_list<std::shared_ptr<kit::View>> {m_cellBgView, m_imgView, m_titleLabel, m_contentLabel, m_numLabel})
        contentView()->addSubview(v);
}

void ThemeHeadCell::setThemeHeadModel(std::shared_ptr<ThemeAreaModel> model)
{
    m_themeHeadModel = std::move(model);
    setNeedsLayout();
}

void ThemeHeadCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    m_cellBgView->setFrame(bounds());
    if (!m_themeHeadModel)
        return;
    const ThemeAreaModel& theme = *m_themeHeadModel;
    m_imgView->setFrame({10, 10, w - 20, 60});
    const std::string cover = pictureAddress(theme.cover);
    // Without a cover, a load still running for the card shown before must be stopped, or its
    // picture could turn up here. Clearing the remembered address lets that same cover load again
    // later.
    if (cover.empty()) {
        m_imgView->cancelImageLoad();
        m_imgView->setImage(nullptr);
        // Layout can run many times for one card, so the address is remembered and a load starts
        // only when it changes.
        m_coverUrl.clear();
    } else if (cover != m_coverUrl) {
        m_coverUrl = cover;
        m_imgView->setImageWithUrl(cover, nullptr);
    }
    m_titleLabel->setText(displayName(theme.title));
    m_titleLabel->setFrame({10, m_imgView->bottom() + 8, w - 20, 18});
    m_contentLabel->setText(theme.info);
    // The title ends at 96, so the introduction may take `h` - 123 and ends at least 4 points
    // above the count. A card 177 high leaves 54; a text of 50 keeps its own height, a longer one
    // is cut to 54. The lower bound of 0 keeps a very low card from getting a negative height.
    const double room = std::max(0.0, h - 5 - 14 - m_titleLabel->bottom() - 8);
    const double textHeight = UIUtilTool::calculationTextHeightWithFont(m_contentLabel->font(), theme.info, w - 20);
    m_contentLabel->setFrame({10, m_titleLabel->bottom() + 4, w - 20, std::min(room, textHeight)});
    // "+5帖子": the number part in red, the rest in the label's grey.
    const std::string number = "+" + std::to_string(theme.new_emotion_num);
    kit::AttributedString count(number + "帖子", {.font = kit::Font::system(12), .foregroundColor = kit::Color::rgb255(144, 144, 144)});
    // The number part is plain ASCII, so its byte count is also its character count: "+5" colours
    // the range from 0 of length 2.
    count.addAttributes({.foregroundColor = kit::Color::rgb255(244, 86, 66)}, {0, number.size()});
    m_numLabel->setAttributedText(count);
    m_numLabel->setFrame({10, 0, w - 20, 14});
    m_numLabel->setBottom(h - 5);
}

ThemeHeadCollectionView::ThemeHeadCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    useOwnDataSourceAndDelegate(this);
    setBackgroundColor(kit::Color::clear());
    // Must come before the first dequeue, which asks for cells by this identifier.
    registerClass<ThemeHeadCell>(identify);
}

std::shared_ptr<kit::CollectionViewCell> ThemeHeadCollectionView::cellForItemAtIndexPath(kit::CollectionView& view, const kit::IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<ThemeHeadCell>(view.dequeueReusableCell(identify, indexPath));
    if (cell && indexPath.item() < m_dataList.size())
        cell->setThemeHeadModel(m_dataList[indexPath.item()]);
    return cell;
}

void ThemeHeadCollectionView::didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath)
{
    if (indexPath.item() >= m_dataList.size())
        return;
    auto controller = viewController();
    auto* nav = controller ? controller->navigationController() : nullptr;
    if (!nav)
        return;
    const ThemeAreaModel& theme = *m_dataList[indexPath.item()];
    // The last position is tested first, so a single card opens its theme's page though its index
    // is 0. With four cards, indexes 0 to 2 open the official list and pass that index on; index 3
    // opens the page.
    if (indexPath.item() + 1 == m_dataList.size())
        openThemePage(*nav, theme.themeId, theme.title);
    else
        openOfficialThemeList(*nav, theme.title, static_cast<std::int64_t>(indexPath.item()));
}

std::optional<kit::Size> ThemeHeadCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    // Takes off the side insets of 15 each and two gaps of 9, then shares the rest among three: a
    // screen of 375 gives 109 per card. The 9 below and the insets set by the grid's builder must
    // agree with this, or three cards no longer fill the row.
    return kit::Size {(screenWidth() - 30 - 18) / 3, static_cast<double>(m_cellHeight)};
}

std::optional<double> ThemeHeadCollectionView::minimumInteritemSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return 9;
}

} // namespace mirel
