/*
 * Shows a guide as four sideways pages with dots and a button that opens an app address supplied
 * by the subclass. Scrolling updates the dots and the dots scroll the pages, both counting in
 * screen widths. Guides are made through create(), which builds the subviews once the object is
 * owned.
 */
#include "Main/About/HelperGuideView.h"

#include "Kit/Core/Weak.h"
#include "Kit/Device/UrlOpener.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Support/Common.h"

#include <cmath>

namespace mirel {

HelperGuideView::HelperGuideView(const kit::Rect& frame, Design design)
    : kit::View(frame)
    , m_design(design)
{
}

// The lowest 68 points are kept free of pictures: 10 for the dots, then the 30-point button, with
// 28 left below it.
void HelperGuideView::initSubviews()
{
    const double W = screenWidth();
    const double w = width(), h = height();
    m_scrollView = std::make_shared<kit::ScrollView>(kit::Rect {0, 0, w, h - 68});
    m_scrollView->setContentSize({pageCount * w, h - 68});
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setBounces(false);
    m_scrollView->setDelegate(kit::weakFrom(this));
    addSubview(m_scrollView);

    for (int i = 0; i < pageCount; ++i) {
        // Pages are spaced by the view's own width, while the scroll and dot handlers use the
        // screen's, so the guide must be as wide as the screen.
        auto picture = std::make_shared<kit::ImageView>(kit::Rect {i * w, 0, w, h - 68});
        picture->setContentMode(kit::ContentMode::ScaleAspectFit);
        picture->setUserInteractionEnabled(true);
        picture->setImage(kit::Image::named(m_design.pictures[i]));
        m_loadImgViews.push_back(picture);
        m_scrollView->addSubview(picture);
    }

    // The dots take the band between the pictures and the button.
    m_pageControl = std::make_shared<kit::PageControl>(kit::Rect {0, h - 68, W, 10});
    m_pageControl->setNumberOfPages(pageCount);
    m_pageControl->setPageIndicatorTintColor(hexColor(0xBDCCC4));
    m_pageControl->setCurrentPageIndicatorTintColor(hexColor(0x2F905C));
    m_pageControl->addTarget(this, kit::ValueChanged, kit::bindWeakDroppingArgs(this, &HelperGuideView::pageControlAction));
    addSubview(m_pageControl);

    m_openButton = std::make_shared<kit::Button>(kit::Rect {(W - 149) / 2, h - 58, 149, 30});
    m_openButton->setImage(kit::Image::named(m_design.buttonPicture));
    m_openButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &HelperGuideView::openApp));
    addSubview(m_openButton);
}

void HelperGuideView::scrollViewDidScroll(kit::ScrollView& scrollView)
{
    const double W = screenWidth();
    // Avoids dividing by zero below.
    if (W <= 0)
        return;
    // The dot changes only once a page is fully reached: at a width of 320, offset 639 is still
    // page 1 and 640 is page 2. The clamp keeps the result within 0 to 3.
    double page = std::trunc(scrollView.contentOffset().x / W);
    m_pageControl->setCurrentPage(static_cast<int>(std::clamp(page, 0.0, static_cast<double>(pageCount - 1))));
}

void HelperGuideView::pageControlAction()
{
    kit::Point offset = m_scrollView->contentOffset();
    // Page 2 at a width of 320 scrolls to 640; the vertical offset is kept.
    m_scrollView->setContentOffset({screenWidth() * m_pageControl->currentPage(), offset.y}, true);
}

void HelperGuideView::openApp()
{
    kit::UrlOpener::shared().openURL(appAddress());
}

WechatHelperView::WechatHelperView(const kit::Rect& frame)
    : HelperGuideView(frame, {{"weixinhelp1.png", "weixinhelp2.png", "weixinhelp3.png", "weixinhelp4.png"}, "weixin-btn.png"})
{
}

std::shared_ptr<WechatHelperView> WechatHelperView::create(const kit::Rect& frame)
{
    auto guide = std::make_shared<WechatHelperView>(frame);
    // Cannot move into the constructor: the weak references to the guide made there need a shared
    // pointer that already owns it. A guide constructed directly has no subviews.
    guide->initSubviews();
    return guide;
}

std::string WechatHelperView::appAddress() const
{
    // The id follows the scheme directly, with no separator.
    return "weixin://" + AppConfig::shared().weChatAppId;
}

QQHelperView::QQHelperView(const kit::Rect& frame)
    : HelperGuideView(frame, {{"qqhelp1.png", "qqhelp2.png", "qqhelp3.png", "qqhelp4.png"}, "qq-btn.png"})
{
}

std::shared_ptr<QQHelperView> QQHelperView::create(const kit::Rect& frame)
{
    auto guide = std::make_shared<QQHelperView>(frame);
    // Runs after make_shared for the same reason as in WechatHelperView::create().
    guide->initSubviews();
    return guide;
}

std::string QQHelperView::appAddress() const
{
    return "mqq://tencent" + AppConfig::shared().qqAppId;
}

} // namespace mirel
