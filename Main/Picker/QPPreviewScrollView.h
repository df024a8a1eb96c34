#pragma once

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/ScrollView.h"

#include <memory>
#include <vector>

namespace mirel {

class QPPreviewScrollView;

// Where the paging view gets its pages.
class QPPreviewScrollViewDelegate {
public:
    virtual ~QPPreviewScrollViewDelegate() = default;
    virtual int previewScrollViewNumberOfImage(QPPreviewScrollView&) = 0;
    virtual kit::Size previewScrollViewSizeOfImage(QPPreviewScrollView&) = 0;
    virtual int previewScrollViewCurrentIndexOfImage(QPPreviewScrollView&) = 0;
    // What a page shows as it is placed; the source may set the page's picture again later
    // (imageViewAtIndex) while the page is placed.
    virtual kit::ImagePtr previewScrollViewImageAtIndex(QPPreviewScrollView&, int index) = 0;
    virtual void previewScrollViewDidScrollWithCurrentIndex(QPPreviewScrollView&, int index) = 0;
    // The page's view went back to the pool: the page shows nothing now, and the view may show
    // another page next.
    virtual void previewScrollViewDidTakeOffImageAtIndex(QPPreviewScrollView&, int index) {}
};

// Pictures one per page, swiped sideways. Only the shown page and its two neighbours hold a
// picture; page views are taken from a small pool and go back to it, so swiping through a
// large album keeps three pictures in memory.
class QPPreviewScrollView : public kit::ScrollView, public kit::ScrollViewDelegate {
public:
    static constexpr std::int64_t tagOffset = 1000;

    QPPreviewScrollView(const kit::Rect& frame, std::weak_ptr<QPPreviewScrollViewDelegate> source);
    const char* className() const override { return "QPPreviewScrollView"; }

    int currentIndexOfImage() const { return m_currentIndex; }
    void setContentViews();
    void resetContentViews();
    void layoutImageViewsForIndex(int index);
    void layoutImageViewsForCurrentIndex();
    bool hangUpImageViewAtIndex(int index);
    bool takeOffImageViewAtIndex(int index);
    std::shared_ptr<kit::ImageView> imageViewAtIndex(int index);
    std::size_t poolSize() const { return m_imageViewPool.size(); }

    void scrollViewDidScroll(kit::ScrollView&) override;

private:
    kit::Rect viewFrameWithIndex(int index) const;
    std::shared_ptr<kit::ImageView> findImageView();
    void recoverImageView(const std::shared_ptr<kit::View>& view);
    void applyContentSize();

    std::weak_ptr<QPPreviewScrollViewDelegate> m_source;
    std::vector<std::shared_ptr<kit::ImageView>> m_imageViewPool;
    int m_imageNumber = 0;
    int m_currentIndex = 0;
    int m_previousIndex = 0;
    kit::Size m_imageSize;
};

} // namespace mirel
