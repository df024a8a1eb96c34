/*
 * Shows a list of themes as a two-column grid of cards and fills it from one network request. The
 * controller builds the collection view first and asks for the data last; the reply replaces
 * m_dataList and reloads the grid, which then calls back for cells and sizes. A cell only stores
 * its model when it is given one, and does the real work in layoutSubviews, where frames, texts
 * and cover are all set from the model and the current bounds.
 */
#include "Main/Theme/OfficialDuelingViewController.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/Common.h"
#include "Main/Support/DisplayName.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Theme/ThemeReplyText.h"

namespace mirel {

// --- OfficialDuelIngCollectionViewCell -------------------------------------------------------

OfficialDuelIngCollectionViewCell::OfficialDuelIngCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    contentView()->setBackgroundColor(kit::Color::white());
    m_headImageView = std::make_shared<kit::ImageView>();
    // Aspect fill can scale the picture beyond the view's frame, so the clipping on the next line
    // is needed to keep it off the title below.
    m_headImageView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_headImageView->setClipsToBounds(true);
    m_themeNameLabel = std::make_shared<kit::Label>();
    m_themeNameLabel->setFont(kit::Font::boldSystem(15));
    m_themeNameLabel->setTextColor(kit::Color::rgb255(50, 50, 50));
    m_themeCommenLabel = std::make_shared<kit::Label>();
    m_themeCommenLabel->setFont(kit::Font::system(12.5));
    m_themeCommenLabel->setTextColor(kit::Color::rgb255(144, 144, 144));
    m_themeCommenLabel->setNumberOfLines(3);
    m_addNumberLabel = std::make_shared<kit::Label>();
    m_addNumberLabel->setFont(kit::Font::system(12));
    m_addNumberLabel->setTextColor(kit::Color::rgb255(244, 86, 66));
    // The list is typed as kit::View pointers because image view and labels have different types
    // and an initializer list needs a single one.
    for (auto& v : std::initializer_list<std::shared_ptr<kit::View>> {m_headImageView, m_themeNameLabel, m_themeCommenLabel, m_addNumberLabel})
        contentView()->addSubview(v);
}

void OfficialDuelIngCollectionViewCell::setFindThemeModel(std::shared_ptr<FindThemeModel> model)
{
    m_findThemeModel = std::move(model);
    // Nothing is drawn from the model here; the layout pass requested by this call writes the new
    // texts and cover.
    setNeedsLayout();
}

void OfficialDuelIngCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    // Without a model there is nothing to show, so the subviews keep the frames and contents they
    // had.
    if (!m_findThemeModel)
        return;
    const FindThemeModel& theme = *m_findThemeModel;
    const double w = bounds().width();
    const double h = bounds().height();
    // The cover takes a 4:3 shape from the card's width: a card 165 wide gets a cover 123.75 high.
    m_headImageView->setFrame({0, 0, w, w * 0.75});
    showAvatar(*m_headImageView, m_coverUrl, theme.cover);
    m_themeNameLabel->setFrame({10, m_headImageView->bottom() + 8, w - 20, 18});
    m_themeNameLabel->setText(displayName(theme.title));
    // Placed from the bottom edge, unlike the cover and title, which stack from the top; on a card
    // 227 high it starts at 205.
    m_addNumberLabel->setFrame({10, h - 8 - 14, w - 20, 14});
    // The count is a 64-bit number, written out in full.
    m_addNumberLabel->setText("+" + std::to_string(theme.new_emotion_num) + "帖子");
    // The introduction gets what is left between title and count, with gaps of 6 on both sides. On
    // a 165 by 227 card the title ends at 149.75 and the count starts at 205, so it runs from
    // 155.75 for 43.25. On a wide card the taller cover uses up that space, and the max keeps the
    // height from going negative.
    m_themeCommenLabel->setFrame({10, m_themeNameLabel->bottom() + 6, w - 20, std::max(0.0, m_addNumberLabel->top() - 6 - m_themeNameLabel->bottom() - 6)});
    m_themeCommenLabel->setText(theme.info);
}

// --- OfficialDuelingViewController -----------------------------------------------------------

void OfficialDuelingViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    initNavViews();
    initSubviews();
}

void OfficialDuelingViewController::initNavViews() { setTitle("官方主题区"); }

void OfficialDuelingViewController::initSubviews()
{
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->scrollDirection = kit::ScrollDirection::Vertical;
    layout->minimumLineSpacing = 10;
    layout->minimumInteritemSpacing = 10;
    // Under the navigation bar, so the last row can be scrolled into view.
    m_officialCollectionView = std::make_shared<kit::CollectionView>(kit::Rect {0, 0, screenWidth(), screenHeight() - topBarsHeight}, layout);
    view()->addSubview(m_officialCollectionView);
    m_officialCollectionView->setDataSource(kit::weakFrom(this));
    m_officialCollectionView->setDelegate(kit::weakFrom(this));
    m_officialCollectionView->setAlwaysBounceVertical(true);
    // The class has to be registered under the same identifier that cellForItemAtIndexPath
    // dequeues with.
    m_officialCollectionView->registerClass<OfficialDuelIngCollectionViewCell>(reuseIdentifier);
    m_officialCollectionView->setBackgroundColor(hexColor(0x41BE73));
    // Comes last because the reply reloads m_officialCollectionView, which must exist by then.
    getDataList();
}

void OfficialDuelingViewController::getDataList()
{
    // The reply also brings a list of theme areas, which is ignored here; the raw JSON is passed
    // on for the failure message.
    FollowThemeHttpManager::getFollowThemeDataListWithBlock(kit::bindWeak(this,
        [](OfficialDuelingViewController& self, bool success, const std::optional<ModelList<FindThemeModel>>& themes,
            const std::optional<ModelList<ThemeAreaModel>>&, const kit::Json& reply) { self.listReplied(success, themes, reply); }));
}

void OfficialDuelingViewController::listReplied(bool success, const std::optional<ModelList<FindThemeModel>>& themes, const kit::Json& reply)
{
    // Set before the success check, so it records that an answer came, not that it was a good one.
    m_loaded = true;
    if (!success) {
        UIUtilTool::showHUD(replyMessageOr(reply, serverErrorText), 1.0, *view());
        return;
    }
    // A successful reply without a list counts as an empty one and clears the grid.
    m_dataList = themes.value_or(ModelList<FindThemeModel> {});
    m_officialCollectionView->reloadData();
}

std::shared_ptr<kit::CollectionViewCell> OfficialDuelingViewController::cellForItemAtIndexPath(kit::CollectionView& view, const kit::IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<OfficialDuelIngCollectionViewCell>(view.dequeueReusableCell(reuseIdentifier, indexPath));
    // The cast gives null for a cell of another class, and the index is checked against the
    // current list before it is read.
    if (cell && indexPath.item() < m_dataList.size()) {
        cell->setFindThemeModel(m_dataList[indexPath.item()]);
        cell->setNeedsLayout();
    }
    return cell;
}

std::optional<kit::Size> OfficialDuelingViewController::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    // The 45 covers the two side insets of 10, the gap of 10 between the cards and 15 to spare. A
    // screen 375 wide gives cards of 165, and two of them with gap and insets take 360.
    return kit::Size {(screenWidth() - 45) / 2, cardHeight};
}

std::optional<kit::EdgeInsets> OfficialDuelingViewController::insetForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::EdgeInsets {10, 10, 10, 10};
}

} // namespace mirel
