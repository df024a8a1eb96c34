/*
 * Shows pictures one to a page in a paging scroll view, keeping views just for the current page
 * and its neighbours and asking a weakly held source for each picture. Scrolling is turned into a
 * page number, and a change of page makes layoutImageViewsForCurrentIndex place and remove views
 * around it. Placed views are found by tag, the page index plus tagOffset; views taken off wait in
 * a pool with tag 0.
 */
#include "Main/Picker/QPPreviewScrollView.h"

#include <algorithm>
#include <cmath>

namespace mirel {

using namespace kit;

QPPreviewScrollView::QPPreviewScrollView(const Rect& frame, std::weak_ptr<QPPreviewScrollViewDelegate> source)
    : ScrollView(frame)
    , m_source(std::move(source))
{
    useOwnDelegate(this);
    setPagingEnabled(true);
    setContentViews();
}

Rect QPPreviewScrollView::viewFrameWithIndex(int index) const
{
    return {index * m_imageSize.width, 0, m_imageSize.width, m_imageSize.height};
}

// Five pages of 375 points with page 2 current give a content width of 1875 and an offset of 750.
// With no pages or an empty page size both go to zero.
void QPPreviewScrollView::applyContentSize()
{
    if (m_imageNumber > 0 && m_imageSize.width > 0 && m_imageSize.height > 0) {
        setContentSize({m_imageNumber * m_imageSize.width, m_imageSize.height});
        setContentOffset({m_currentIndex * m_imageSize.width, 0});
    } else {
        setContentSize({0, 0});
        setContentOffset({0, 0});
    }
}

void QPPreviewScrollView::setContentViews()
{
    auto source = m_source.lock();
    if (!source)
        return;
    m_imageNumber = std::max(0, source->previewScrollViewNumberOfImage(*this));
    m_imageSize = source->previewScrollViewSizeOfImage(*this);
    m_currentIndex = std::clamp(source->previewScrollViewCurrentIndexOfImage(*this), 0, std::max(0, m_imageNumber - 1));
    m_previousIndex = m_currentIndex;
    applyContentSize();
    layoutImageViewsForCurrentIndex();
}

// For a changed page size: the page count, current page and pictures stay, and just the views
// around the current page move to their new frames.
void QPPreviewScrollView::resetContentViews()
{
    auto source = m_source.lock();
    if (!source)
        return;
    m_imageSize = source->previewScrollViewSizeOfImage(*this);
    applyContentSize();
    for (int i = std::max(m_currentIndex - 1, 0); i <= m_currentIndex + 1; ++i)
        if (auto view = viewWithTag(i + tagOffset))
            view->setFrame(viewFrameWithIndex(i));
}

void QPPreviewScrollView::scrollViewDidScroll(ScrollView&)
{
    if (m_imageSize.width <= 0)
        return;
    // The page is the one at the left edge: at width 375 an offset of 749 is still page 1 and 750
    // is page 2. The clamp covers a pull past either end.
    const int page = static_cast<int>(std::floor(std::floor(contentOffset().x) / m_imageSize.width));
    layoutImageViewsForIndex(std::clamp(page, 0, std::max(0, m_imageNumber - 1)));
}

void QPPreviewScrollView::layoutImageViewsForIndex(int index)
{
    if (index == m_currentIndex)
        return;
    m_previousIndex = m_currentIndex;
    m_currentIndex = index;
    layoutImageViewsForCurrentIndex();
}

void QPPreviewScrollView::layoutImageViewsForCurrentIndex()
{
    // The current page is placed before the source is told, so the source can reach its view
    // through imageViewAtIndex.
    hangUpImageViewAtIndex(m_currentIndex);
    if (auto source = m_source.lock())
        source->previewScrollViewDidScrollWithCurrentIndex(*this, m_currentIndex);
    // Old pages come off before the neighbours are placed so that their views are reused: going
    // from page 3 to 4 removes 2, and its view then serves 5.
    for (int i = m_previousIndex - 1; i <= m_previousIndex + 1; ++i)
        if (i >= 0 && (i < m_currentIndex - 1 || i > m_currentIndex + 1))
            takeOffImageViewAtIndex(i);
    if (m_currentIndex >= 1)
        hangUpImageViewAtIndex(m_currentIndex - 1);
    hangUpImageViewAtIndex(m_currentIndex + 1);
}

std::shared_ptr<ImageView> QPPreviewScrollView::imageViewAtIndex(int index)
{
    return std::dynamic_pointer_cast<ImageView>(viewWithTag(index + tagOffset));
}

bool QPPreviewScrollView::hangUpImageViewAtIndex(int index)
{
    // A page already placed keeps its picture; the source is not asked again.
    if (viewWithTag(index + tagOffset))
        return true;
    auto view = findImageView();
    view->setTag(index + tagOffset);
    view->setFrame(viewFrameWithIndex(index));
    view->setContentMode(ContentMode::ScaleAspectFit);
    auto source = m_source.lock();
    // Past the last page the view stays empty.
    view->setImage(source && index < m_imageNumber ? source->previewScrollViewImageAtIndex(*this, index) : nullptr);
    addSubview(view);
    return true;
}

bool QPPreviewScrollView::takeOffImageViewAtIndex(int index)
{
    auto view = viewWithTag(index + tagOffset);
    if (!view)
        return false;
    // The view is recovered first, so imageViewAtIndex finds nothing for this page by the time the
    // source is told.
    recoverImageView(view);
    if (auto source = m_source.lock())
        source->previewScrollViewDidTakeOffImageAtIndex(*this, index);
    return true;
}

std::shared_ptr<ImageView> QPPreviewScrollView::findImageView()
{
    if (m_imageViewPool.empty())
        return std::make_shared<ImageView>(Rect{});
    auto view = m_imageViewPool.back();
    m_imageViewPool.pop_back();
    view->setFrame({});
    return view;
}

void QPPreviewScrollView::recoverImageView(const std::shared_ptr<View>& view)
{
    auto imageView = std::dynamic_pointer_cast<ImageView>(view);
    if (!imageView)
        return;
    imageView->removeFromSuperview();
    imageView->setImage(nullptr);
    imageView->setTag(0);
    // The search keeps a view from entering the pool twice, which would let two pages share it.
    if (std::find(m_imageViewPool.begin(), m_imageViewPool.end(), imageView) == m_imageViewPool.end())
        m_imageViewPool.push_back(imageView);
}

} // namespace mirel
