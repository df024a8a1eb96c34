#pragma once

#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Main/Model/CategoryHotModel.h"
#include "Main/Screens/BaseCollectionView.h"

#include <cstdint>
#include <memory>

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace mirel {

// Which ranked list a hot grid shows: the templates popular now, or the templates used most.
// The twins differ only in their reuse names and in the rank font from rank 4 on.
enum class HotListKind { CurrentHot, MostUsed };

// One template of a hot grid: the square still thumbnail and a rank badge over its top-left
// corner (red for ranks 1 to 3, grey after). Filled from its model and row at each layout pass,
// so badges follow rows, not templates.
class HotTemplateViewCell : public kit::CollectionViewCell {
public:
    HotTemplateViewCell(const kit::Rect& frame, HotListKind kind);
    const char* className() const override { return "HotTemplateViewCell"; }

    void layoutSubviews() override;

    const std::shared_ptr<CategoryHotModel>& templateModel() const { return m_templateModel; }
    void setTemplateModel(std::shared_ptr<CategoryHotModel> model) { m_templateModel = std::move(model); }
    std::int32_t curIndex() const { return m_curIndex; }
    void setCurIndex(std::int32_t index) { m_curIndex = index; }
    const std::shared_ptr<kit::ImageView>& showImgView() const { return m_showImgView; }
    const std::shared_ptr<kit::ImageView>& hotImgView() const { return m_hotImgView; }
    const std::shared_ptr<kit::Label>& indexLabel() const { return m_indexLabel; }

private:
    void initViews();

    HotListKind m_kind;
    std::shared_ptr<CategoryHotModel> m_templateModel;
    std::shared_ptr<kit::ImageView> m_showImgView;
    std::shared_ptr<kit::ImageView> m_hotImgView;
    std::shared_ptr<kit::Label> m_indexLabel;
    std::int32_t m_curIndex = 0;
};

class CurrentHotTemplateViewCell : public HotTemplateViewCell {
public:
    explicit CurrentHotTemplateViewCell(const kit::Rect& frame) : HotTemplateViewCell(frame, HotListKind::CurrentHot) {}
    const char* className() const override { return "CurrentHotTemplateViewCell"; }
};

class MostUsedTemplateViewCell : public HotTemplateViewCell {
public:
    explicit MostUsedTemplateViewCell(const kit::Rect& frame) : HotTemplateViewCell(frame, HotListKind::MostUsed) {}
    const char* className() const override { return "MostUsedTemplateViewCell"; }
};

// A ranked template grid of the hot-templates screen: three square thumbnails to a row in list
// order with their rank badges, the pull-to-refresh header, no paging, and under the last row a
// decorative footer (a start piece, a line and an end piece) that stretches with the distance
// the grid is dragged up past its end. A tap opens the caption maker on the template. The
// owning screen fills `dataList` with CategoryHotModel entries and keeps the guard flag.
class HotTemplateView : public BaseCollectionView {
public:
    HotTemplateView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout, HotListKind kind);
    const char* className() const override { return "HotTemplateView"; }

    HotListKind kind() const { return m_kind; }

    using kit::CollectionView::cellForItemAtIndexPath; // the cell shown at a path, next to the data source answer
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElementOfKind(kit::CollectionView&, const std::string& kind,
        const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;

    const std::shared_ptr<kit::ImageView>& startImgView() const { return m_startImgView; }
    const std::shared_ptr<kit::ImageView>& endImgView() const { return m_endImgView; }
    const std::shared_ptr<kit::ImageView>& lineImgView() const { return m_lineImgView; }

    // The footer pieces start this far below the end of the content and stretch only once the
    // grid's bottom edge lies further than `stretchStart` below it.
    static constexpr double footerHeight = 10;
    static constexpr double stretchStart = 50;

private:
    void buildFooterPieces(kit::View& footer);
    void stretchFooter(const kit::ScrollView& sv);

    HotListKind m_kind;
    std::shared_ptr<kit::CollectionReusableView> m_currentHeaderView;
    std::shared_ptr<kit::ImageView> m_startImgView;
    std::shared_ptr<kit::ImageView> m_endImgView;
    std::shared_ptr<kit::ImageView> m_lineImgView;
};

class CurrentHotTemplateView : public HotTemplateView {
public:
    CurrentHotTemplateView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
        : HotTemplateView(frame, std::move(layout), HotListKind::CurrentHot)
    {
    }
    const char* className() const override { return "CurrentHotTemplateView"; }
};

class MostUsedTemplateView : public HotTemplateView {
public:
    MostUsedTemplateView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
        : HotTemplateView(frame, std::move(layout), HotListKind::MostUsed)
    {
    }
    const char* className() const override { return "MostUsedTemplateView"; }
};

} // namespace mirel
