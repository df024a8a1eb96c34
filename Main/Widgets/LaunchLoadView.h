#pragma once

#include "Kit/UI/Lists/ScrollViewDelegate.h"
#include "Kit/UI/Views/View.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {
class Button;
class Control;
class ImageView;
class Label;
class PageControl;
class ScrollView;
class Window;
} // namespace kit

namespace mirel {

// The host of the first-launch guide: it opens the agreement page.
class LaunchLoadView;

class LaunchLoadViewDelegate {
public:
    virtual ~LaunchLoadViewDelegate() = default;
    virtual void showRegisterProtocolPage() = 0;
    // The user entered the app: the guide has faded out, is off screen and will not show again.
    virtual void launchLoadViewDidFinish(LaunchLoadView&) {}
};

// The guide a newcomer swipes through: five full-screen pictures, a page control, and on the
// last picture a ticked box for agreeing to the licence and service agreement, a link to that
// agreement and the area that enters the app. Entering with the box ticked fades the guide out
// and stores "isFirstLaunch"; unticked, a reminder comes up instead. The host decides when the
// guide's window shows.
class LaunchLoadView : public kit::View, public kit::ScrollViewDelegate {
public:
    static constexpr int pageCount = 5;
    static constexpr double fadeDuration = 0.35;
    static constexpr double reminderFadeDuration = 0.3;
    static constexpr const char* agreeText = "同意Mirelka";
    static constexpr const char* agreementLinkText = "《软件许可及服务协议》";
    static constexpr const char* reminderText = "请同意Mirelka软件许可及服务协议";
    static constexpr const char* lastPageTitle = "准备好了吗";

    // initWithFrame: the guide, built at once.
    static std::shared_ptr<LaunchLoadView> create(const kit::Rect& frame);
    explicit LaunchLoadView(const kit::Rect& frame);
    ~LaunchLoadView() override;

    const char* className() const override { return "LaunchLoadView"; }

    // The five pictures' names for the main screen: the 640 x 960 screen has its own set.
    static std::vector<std::string> pictureNames();
    static bool isSmallScreen();

    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void pageControlAction(kit::Control& pageControl);
    void selectAction(kit::Control& button);
    void readUserProtocolAction();
    void tapAction(kit::Control& button);
    void comeIntoTheHomePage();

    void showAlertWindow();
    void hideAlertWindow();
    void agreeAction(kit::Control& button);

    void setLaunchDelegate(std::weak_ptr<LaunchLoadViewDelegate> delegate) { m_launchDelegate = std::move(delegate); }
    std::shared_ptr<LaunchLoadViewDelegate> launchDelegate() const { return m_launchDelegate.lock(); }

    const std::shared_ptr<kit::ScrollView>& scrollView() const { return m_lauchScrollView; }
    const std::shared_ptr<kit::PageControl>& pageControl() const { return m_pageControl; }
    const std::vector<std::shared_ptr<kit::ImageView>>& loadImgViews() const { return m_loadImgViews; }
    const std::shared_ptr<kit::Button>& selectButton() const { return m_selectButton; }
    const std::shared_ptr<kit::View>& agreementLink() const { return m_agreementLink; }
    const std::shared_ptr<kit::Button>& enterButton() const { return m_enterButton; }
    // The last page's title, set just above the enter button so the two never meet.
    const std::shared_ptr<kit::Label>& lastPageTitleLabel() const { return m_titleLabel; }
    // The reminder window, once it has been needed.
    const std::shared_ptr<kit::Window>& alertWindow() const { return m_alertWindow; }
    const std::shared_ptr<kit::Button>& alertButton() const { return m_alertButton; }

private:
    void initSubviews();
    void buildAgreementRow(kit::View& lastPage, double width, double height);
    void buildAlertWindow();

    std::shared_ptr<kit::ScrollView> m_lauchScrollView;
    std::shared_ptr<kit::PageControl> m_pageControl;
    std::vector<std::shared_ptr<kit::ImageView>> m_loadImgViews;
    std::shared_ptr<kit::Button> m_selectButton;
    std::shared_ptr<kit::View> m_agreementLink;
    std::shared_ptr<kit::Button> m_enterButton;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<kit::Window> m_alertWindow;
    std::shared_ptr<kit::Button> m_alertButton;
    std::weak_ptr<LaunchLoadViewDelegate> m_launchDelegate;
    // Bumped by every show, so a fade-out that ends after a new show leaves the window up.
    unsigned m_alertGeneration = 0;
};

} // namespace mirel
