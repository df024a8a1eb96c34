#pragma once

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/CollectionView.h"
#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Kit/UI/Lists/CollectionViewDelegate.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/ThemeAreaModel.h"

#include <memory>
#include <string>

namespace mirel {

// One featured theme card: cover, title, introduction and the count of new posts ("+5帖子").
class ThemeHeadCell : public kit::CollectionViewCell {
public:
    explicit ThemeHeadCell(const kit::Rect& frame = {});
    const char* className() const override { return "ThemeHeadCell"; }

    const std::shared_ptr<ThemeAreaModel>& themeHeadModel() const { return m_themeHeadModel; }
    void setThemeHeadModel(std::shared_ptr<ThemeAreaModel> model);
    void layoutSubviews() override;

    const std::shared_ptr<kit::ImageView>& imgView() const { return m_imgView; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<kit::Label>& contentLabel() const { return m_contentLabel; }
    const std::shared_ptr<kit::Label>& numLabel() const { return m_numLabel; }

private:
    std::shared_ptr<ThemeAreaModel> m_themeHeadModel;
    std::shared_ptr<kit::View> m_cellBgView;
    std::shared_ptr<kit::ImageView> m_imgView;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<kit::Label> m_contentLabel;
    std::shared_ptr<kit::Label> m_numLabel;
    std::string m_coverUrl;
};

// The grid of featured cards in the first row of the square's theme page, three to a row. The
// last card opens its theme's page; every other card the official theme post list for its
// position. It sends no request.
class ThemeHeadCollectionView : public kit::CollectionView, public kit::CollectionViewDataSource, public kit::CollectionViewDelegateFlowLayout {
public:
    static constexpr const char* identify = "themeHeadCell";

    ThemeHeadCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "ThemeHeadCollectionView"; }

    ModelList<ThemeAreaModel>& dataList() { return m_dataList; }
    int cellHeight() const { return m_cellHeight; }
    void setCellHeight(int height) { m_cellHeight = height; }

    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t) override { return m_dataList.size(); }
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView& view, const kit::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;

private:
    ModelList<ThemeAreaModel> m_dataList;
    int m_cellHeight = 0;
};

} // namespace mirel
