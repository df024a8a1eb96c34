#pragma once

#include "Kit/UI/Lists/ScrollViewDelegate.h"
#include "Kit/UI/Views/View.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class Button;
class ImageView;
class PageControl;
class ScrollView;
} // namespace kit

namespace mirel {

// One picture guide of the usage help page: four pictures paged sideways, the page dots under
// them, and a button that opens the messaging app the guide is about. The WeChat and QQ guides
// differ only in their pictures, button and address.
class HelperGuideView : public kit::View, public kit::ScrollViewDelegate {
public:
    static constexpr int pageCount = 4;

    struct Design {
        std::array<const char*, pageCount> pictures;
        const char* buttonPicture;
    };

    HelperGuideView(const kit::Rect& frame, Design design);
    const char* className() const override { return "HelperGuideView"; }

    const std::shared_ptr<kit::ScrollView>& scrollView() const { return m_scrollView; }
    const std::shared_ptr<kit::PageControl>& pageControl() const { return m_pageControl; }
    const std::vector<std::shared_ptr<kit::ImageView>>& loadImgViews() const { return m_loadImgViews; }
    const std::shared_ptr<kit::Button>& openButton() const { return m_openButton; }

    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void pageControlAction();
    // The address the button opens.
    virtual std::string appAddress() const = 0;
    void openApp();

protected:
    // Builds the guide; its maker calls it once a shared pointer owns the guide.
    void initSubviews();

private:
    Design m_design;
    std::shared_ptr<kit::ScrollView> m_scrollView;
    std::shared_ptr<kit::PageControl> m_pageControl;
    std::vector<std::shared_ptr<kit::ImageView>> m_loadImgViews;
    std::shared_ptr<kit::Button> m_openButton;
};

// Using the app with WeChat; the button opens WeChat ("weixin://" and the app's WeChat id).
class WechatHelperView : public HelperGuideView {
public:
    explicit WechatHelperView(const kit::Rect& frame);
    static std::shared_ptr<WechatHelperView> create(const kit::Rect& frame);
    const char* className() const override { return "WechatHelperView"; }
    std::string appAddress() const override;
    void setupWechat() { openApp(); }
};

// Using the app with QQ; the button opens QQ ("mqq://tencent" and the app's QQ id).
class QQHelperView : public HelperGuideView {
public:
    explicit QQHelperView(const kit::Rect& frame);
    static std::shared_ptr<QQHelperView> create(const kit::Rect& frame);
    const char* className() const override { return "QQHelperView"; }
    std::string appAddress() const override;
    void setupQQ() { openApp(); }
};

} // namespace mirel
