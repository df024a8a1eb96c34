#pragma once

#include "Kit/UI/Controls/Control.h"

namespace kit {

// A row of dots, one per page, the current one brighter. A tap on the right half moves to the
// next page, on the left half to the previous one, and sends value-changed.
class PageControl : public Control {
public:
    using Control::Control;

    const char* className() const override { return "PageControl"; }
    std::string debugDescription() const override;

    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int pages);
    // Kept within 0 and the last page.
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);
    void setPageIndicatorTintColor(const Color& color);
    void setCurrentPageIndicatorTintColor(const Color& color);
    const Color& pageIndicatorTintColor() const { return m_dotColor; }
    const Color& currentPageIndicatorTintColor() const { return m_currentColor; }

    static Size sizeForNumberOfPages(int pages);
    Size sizeThatFits(Size size) const override;
    void draw(Canvas& canvas, const Rect& rect) override;
    // Paints within its bounds and where its dots reach.
    std::optional<Rect> paintedArea(const Rect& bounds) const override;

protected:
    void trackingEnded(const Touch& touch, bool inside) override;

private:
    int m_pages = 0;
    int m_current = 0;
    bool m_hidesForSinglePage = false;
    Color m_dotColor = Color::white().withAlpha(0.3);
    Color m_currentColor = Color::white();
};

} // namespace kit
