#pragma once

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Views/WeakDelegate.h"
#include "Main/Model/FindThemeModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/ThemeAreaModel.h"
#include "Main/Model/ThemeListModel.h"
#include "Main/Screens/DataList.h"
#include "Main/Screens/SectionedTable.h"

#include <memory>
#include <string>

namespace mirel {

class ThemeHeadCollectionView;

// The featured themes of the square's theme page, one section of cards.
using FeaturedThemes = ModelList<ThemeAreaModel>;

// The height of one featured card: the longest introduction wrapped at one card's width less
// 20 in 12.5 points, plus 127.
double featuredCardHeight(const std::string& longestIntroduction, double screenWidth);
// The featured row holds every row of cards (three to a row): the tag, the grid with its
// insets (10 above, 25 below) and gaps, and the find-more line. One row of cards gives the
// card height plus 95.
double featuredRowHeight(std::size_t cardCount, double cardHeight);
// The longest `info` of the records (in UTF-16 units; the first of equal ones), or none.
std::string getTheMaxLengthWithString(const FeaturedThemes& records);

class ThemeListTableViewDelegate {
public:
    virtual ~ThemeListTableViewDelegate() = default;
    // The find-more entry: the screen to find themes.
    virtual void pushUpViewController() = 0;
};

// One followed theme: its cover with the user's role badge, title, introduction and the count
// of new pictures, on a white card.
class ThemeCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "themeCellId";
    static constexpr double rowHeight = 83;

    ThemeCell();
    const char* className() const override { return "ThemeCell"; }

    const std::shared_ptr<ThemeListModel>& themeModel() const { return m_themeModel; }
    void setThemeModel(std::shared_ptr<ThemeListModel> model);
    void layoutSubviews() override;

    const std::shared_ptr<kit::ImageView>& avatarImageView() const { return m_avatarImageView; }
    const std::shared_ptr<kit::ImageView>& idImageView() const { return m_idImageView; }
    const std::shared_ptr<kit::Label>& themeTitleLabel() const { return m_themeTitleLabel; }
    const std::shared_ptr<kit::Label>& themeConmentLabel() const { return m_themeConmentLabel; }
    const std::shared_ptr<kit::Label>& themeEmojiCountLabel() const { return m_themeEmojiCountLabel; }

private:
    std::shared_ptr<ThemeListModel> m_themeModel;
    std::shared_ptr<kit::View> m_cardView;
    std::shared_ptr<kit::ImageView> m_avatarImageView;
    std::shared_ptr<kit::ImageView> m_idImageView;
    std::shared_ptr<kit::Label> m_themeTitleLabel;
    std::shared_ptr<kit::Label> m_themeConmentLabel;
    std::shared_ptr<kit::Label> m_themeEmojiCountLabel;
    std::string m_avatarUrl;
};

// The table of the square's theme page: the featured themes as a grid of cards in the first
// row, then one row per followed theme. `dataList` holds, in order, an optional
// std::shared_ptr<FeaturedThemes> (only when there are featured themes) and then
// std::shared_ptr<FindThemeModel> rows. It sends no request: the square fills it and reloads.
class ThemeListTableView : public kit::TableView, public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    static constexpr const char* featuredReuseIdentifier = "headCell";
    static constexpr double emptyFooterHeight = 159;
    static constexpr std::int64_t findMoreTag = 6105;

    ThemeListTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "ThemeListTableView"; }

    const DataListPtr& dataList() const { return m_dataList; }
    void setDataList(DataListPtr list) { m_dataList = list ? std::move(list) : std::make_shared<DataList>(); }
    void setThemeListTableViewDelegate(std::weak_ptr<ThemeListTableViewDelegate> delegate) { m_delegate.set(std::move(delegate)); }
    const std::string& maxString() const { return m_maxString; }
    double cardHeight() const { return m_cardHeight; }
    std::shared_ptr<FeaturedThemes> featured() const;
    // The grid of the featured row last built, or none.
    std::shared_ptr<ThemeHeadCollectionView> featuredGrid() const { return m_featuredGrid.lock(); }

    void tapMoreClick();

    MIREL_SECTIONED_TABLE_OPERATIONS

private:
    std::shared_ptr<kit::TableViewCell> featuredCell(kit::TableView& table);
    void measureFeatured();

    DataListPtr m_dataList = std::make_shared<DataList>();
    kit::WeakDelegate<ThemeListTableViewDelegate> m_delegate;
    std::string m_maxString;
    double m_cardHeight = 0;
    std::weak_ptr<ThemeHeadCollectionView> m_featuredGrid;
};

} // namespace mirel
