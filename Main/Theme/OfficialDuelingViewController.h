/*
 * Declares a card cell and the screen that shows a grid of such cards. The screen is its own data
 * source and layout delegate: the grid asks it for counts, cells, sizes and insets, and the
 * answers rest on m_dataList, the screen width and fixed measures. Loading starts in viewDidLoad
 * and ends in listReplied, which alone changes the list and the loaded flag. Each card holds a
 * shared pointer to its theme and reads it again on every layout.
 */
#pragma once

#include "Kit/Core/Json.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/CollectionView.h"
#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Kit/UI/Lists/CollectionViewDelegate.h"
#include "Main/Model/FindThemeModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Screens/BaseViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace mirel {

// One card of the official theme grid: cover, title, introduction and "+N帖子" on white.
class OfficialDuelIngCollectionViewCell : public kit::CollectionViewCell {
public:
    explicit OfficialDuelIngCollectionViewCell(const kit::Rect& frame = {});
    const char* className() const override { return "OfficialDuelIngCollectionViewCell"; }

    const std::shared_ptr<FindThemeModel>& findThemeModel() const { return m_findThemeModel; }
    // Replaces the model and asks for a layout; the labels keep their old texts until that layout
    // runs.
    void setFindThemeModel(std::shared_ptr<FindThemeModel> model);
    void layoutSubviews() override;

    const std::shared_ptr<kit::ImageView>& headImageView() const { return m_headImageView; }
    const std::shared_ptr<kit::Label>& themeNameLabel() const { return m_themeNameLabel; }
    const std::shared_ptr<kit::Label>& themeCommenLabel() const { return m_themeCommenLabel; }
    const std::shared_ptr<kit::Label>& addNumberLabel() const { return m_addNumberLabel; }

private:
    // Null until the first setFindThemeModel, and layoutSubviews leaves the subviews untouched
    // while it is.
    std::shared_ptr<FindThemeModel> m_findThemeModel;
    std::shared_ptr<kit::ImageView> m_headImageView;
    std::shared_ptr<kit::Label> m_themeNameLabel;
    std::shared_ptr<kit::Label> m_themeCommenLabel;
    std::shared_ptr<kit::Label> m_addNumberLabel;
    // Handed to showAvatar together with the model's cover on each layout; no other code in the
    // cell uses it.
    std::string m_coverUrl;
};

// "官方主题区": the followed themes as cards, two to a row, on green. It loads once, when its view
// loads; a failed load says why for a second and leaves the grid as it was. A card does nothing
// when tapped. No screen of the app opens it.
class OfficialDuelingViewController : public BaseViewController,
                                      public kit::CollectionViewDataSource,
                                      public kit::CollectionViewDelegateFlowLayout {
public:
    static constexpr const char* reuseIdentifier = "officialDuelIngCollectionViewCellId";
    static constexpr const char* serverErrorText = "抱歉，服务器出错啦！";
    // The height is fixed while the width follows the screen, so a wider card has a taller cover
    // and less room for the introduction.
    static constexpr double cardHeight = 227;

    const char* className() const override { return "OfficialDuelingViewController"; }
    void viewDidLoad() override;
    void getDataList();

    const ModelList<FindThemeModel>& dataList() const { return m_dataList; }
    const std::shared_ptr<kit::CollectionView>& officialCollectionView() const { return m_officialCollectionView; }
    // True once a reply has been handled, even a failed one, so an empty dataList with this set
    // can mean either a failure or no themes.
    bool loaded() const { return m_loaded; }

    std::size_t numberOfSectionsInCollectionView(kit::CollectionView&) override { return 1; }
    // Read straight from the list, so it is 0 until a load succeeds; a change to m_dataList has to
    // be followed by reloadData to keep the grid in step.
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t) override { return m_dataList.size(); }
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView& view, const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;
    std::optional<kit::EdgeInsets> insetForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;

private:
    void initNavViews();
    void initSubviews();
    // On failure it returns before touching m_dataList; on success it swaps in the whole list,
    // with no merging.
    void listReplied(bool success, const std::optional<ModelList<FindThemeModel>>& themes, const kit::Json& reply);

    ModelList<FindThemeModel> m_dataList;
    std::shared_ptr<kit::CollectionView> m_officialCollectionView;
    bool m_loaded = false;
};

} // namespace mirel
