/*
 * Builds the first-launch guide and runs its way out. Swipes and the page control keep each other
 * in step through the scroll offset. The enter button leads to comeIntoTheHomePage, which reads
 * the tick box and either fades the guide away and tells the delegate, or raises a reminder in a
 * separate window made on first need. Fade completions hold the guide weakly, because it may be
 * gone by the time they run. Instances must come from create, since building the subviews needs a
 * shared owner.
 */
#include "Main/Widgets/LaunchLoadView.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mirel {

namespace {
constexpr double kCheckBoxSide = 25;
constexpr double kRowLabelHeight = 12;
constexpr double kTitleGap = 8;
const kit::Color kAgreeTextColor = kit::Color::rgb255(100, 100, 100);
const kit::Color kLinkColor = kit::Color::rgb255(86, 185, 243);
const kit::Color kReminderGreen = kit::Color::rgb255(0, 187, 44);

// A guide page draws its picture from the resources the first time the page is on screen, so
// a user who has been through the guide never pays for five full-screen pictures at start-up.
class GuidePageView : public kit::ImageView {
public:
    GuidePageView(const kit::Rect& frame, std::string name)
        : kit::ImageView(frame)
        , m_name(std::move(name))
    {
    }

    void draw(kit::Canvas& canvas, const kit::Rect& rect) override
    {
        // The name is emptied as it is taken, so loading is tried once. If no image comes back,
        // later draws skip the lookup instead of repeating it.
        if (!image() && !m_name.empty()) {
            std::string name = std::exchange(m_name, std::string());
            setImage(kit::Image::named(name));
        }
        kit::ImageView::draw(canvas, rect);
    }

private:
    std::string m_name;
};
} // namespace

// Works in two steps because initSubviews takes a shared pointer to the guide for the delegate and
// the button targets, and no such pointer can be had while the constructor is still running.
std::shared_ptr<LaunchLoadView> LaunchLoadView::create(const kit::Rect& frame)
{
    auto view = std::make_shared<LaunchLoadView>(frame);
    view->initSubviews();
    return view;
}

LaunchLoadView::LaunchLoadView(const kit::Rect& frame)
    : kit::View(frame)
{
}

LaunchLoadView::~LaunchLoadView()
{
    // A running fade holds its own reference to the window, so releasing the member alone might
    // leave the reminder on screen.
    if (m_alertWindow)
        m_alertWindow->setHidden(true);
}

bool LaunchLoadView::isSmallScreen()
{
    return kit::Screen::main().currentModeSize() == kit::Size {640, 960};
}

std::vector<std::string> LaunchLoadView::pictureNames()
{
    std::vector<std::string> names;
    const char* suffix = isSmallScreen() ? "_iphone4.png" : ".png";
    // Numbering starts at 1: the names run from launch_load1.png to launch_load5.png, or from
    // launch_load1_iphone4.png on the small screen.
    for (int i = 1; i <= pageCount; ++i)
        names.push_back("launch_load" + std::to_string(i) + suffix);
    return names;
}

// Order matters here. The pages must exist before the last one is fetched to carry the agreement
// row, and the enter button's frame must be known before the title is placed above it. Scroll and
// page sizes come from the guide's own bounds, while the controls are placed by the screen's size.
void LaunchLoadView::initSubviews()
{
    const kit::Rect screen = kit::Screen::main().bounds();
    const double W = screen.width();
    const double H = screen.height();
    const bool small = isSmallScreen();
    const kit::Size size = bounds().size;
    auto self = kit::sharedFrom(this);

    m_lauchScrollView = std::make_shared<kit::ScrollView>(bounds());
    m_lauchScrollView->setContentSize({size.width * pageCount, size.height});
    m_lauchScrollView->setPagingEnabled(true);
    m_lauchScrollView->setShowsHorizontalScrollIndicator(false);
    m_lauchScrollView->setBounces(false);
    m_lauchScrollView->setDelegate(self);
    addSubview(m_lauchScrollView);

    const auto names = pictureNames();
    for (int i = 0; i < pageCount; ++i) {
        auto page = std::make_shared<GuidePageView>(kit::Rect {i * size.width, 0, size.width, size.height},
            names[static_cast<std::size_t>(i)]);
        page->setUserInteractionEnabled(true);
        m_loadImgViews.push_back(page);
        m_lauchScrollView->addSubview(page);
    }

    // Measured up from the bottom edge: on a screen 667 high that is not the small one, y is 667 -
    // 20 - 10 = 637.
    m_pageControl = std::make_shared<kit::PageControl>(kit::Rect {0, H - (small ? 17 : 20) - 10, W, 10});
    m_pageControl->setNumberOfPages(pageCount);
    m_pageControl->setPageIndicatorTintColor(kit::Color::rgb255(189, 204, 196));
    m_pageControl->setCurrentPageIndicatorTintColor(kit::Color::rgb255(47, 144, 92));
    m_pageControl->addTarget(self, &LaunchLoadView::pageControlAction, kit::ValueChanged);
    addSubview(m_pageControl);

    auto& lastPage = *m_loadImgViews.back();
    buildAgreementRow(lastPage, W, H);

    // On the larger screens the space below the button grows with the height. At 375 x 667 it is
    // 154, so the button sits at x = 97.5 and y = 667 - 90 - 154 = 423. The small screen uses a
    // fixed 116 instead.
    kit::Rect enter = small ? kit::Rect {(W - 154) / 2, H - 116 - 77, 154, 77}
                            : kit::Rect {(W - 180) / 2, H - 90 - H * 154 / 667, 180, 90};
    m_enterButton = std::make_shared<kit::Button>(enter);
    m_enterButton->setBackgroundColor(kit::Color::clear());
    m_enterButton->addTarget(self, &LaunchLoadView::tapAction, kit::TouchUpInside);
    lastPage.addSubview(m_enterButton);

    // The title is laid out, not drawn into the page's picture: a picture scaled to another
    // screen put it under the enter button's pill on the smallest phone.
    const kit::Font titleFont = kit::Font::boldSystem(small ? 24 : 28);
    // Rounded up so that the label is never lower than a line of its font. With a height of 34 and
    // the button at y = 423, the title starts at 423 - 8 - 34 = 381.
    const double titleHeight = std::ceil(titleFont.lineHeight());
    m_titleLabel = std::make_shared<kit::Label>(kit::Rect {0, enter.y() - kTitleGap - titleHeight, W, titleHeight});
    m_titleLabel->setText(lastPageTitle);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setTextColor(kit::Color::rgb255(50, 50, 50));
    m_titleLabel->setTextAlignment(kit::TextAlignment::Center);
    lastPage.addSubview(m_titleLabel);
}

// Fills the row with the tick box and two labels, all first placed at x = 0, and moves them into
// line once the text widths are known. At a height of 667 the row starts at y = 580, below the
// enter button, which ends at 513.
void LaunchLoadView::buildAgreementRow(kit::View& lastPage, double W, double H)
{
    auto self = kit::sharedFrom(this);
    auto row = std::make_shared<kit::View>(kit::Rect {0, H - (isSmallScreen() ? 74 : 87), W, kCheckBoxSide});
    lastPage.addSubview(row);

    m_selectButton = std::make_shared<kit::Button>(kit::Rect {0, 0, kCheckBoxSide, kCheckBoxSide});
    m_selectButton->setImage(kit::Image::named("check_box.png"), kit::ControlStateNormal);
    m_selectButton->setImage(kit::Image::named("check_box1.png"), kit::ControlStateSelected);
    // Starts ticked, so a user who leaves the box alone can enter straight away.
    m_selectButton->setSelected(true);
    m_selectButton->addTarget(self, &LaunchLoadView::selectAction, kit::TouchUpInside);
    row->addSubview(m_selectButton);

    const kit::Font font = kit::Font::system(12);
    auto makeLabel = [&](const char* text, const kit::Color& color) {
        auto label = std::make_shared<kit::Label>();
        label->setText(text);
        label->setFont(font);
        label->setTextColor(color);
        label->setTextAlignment(kit::TextAlignment::Left);
        double width = UIUtilTool::calculationTextSizeWithFont(font, std::string(text)).width;
        // The 12-point label is centred on the 25-point box: (25 - 12) / 2 = 6.5 from the top of
        // the row.
        label->setFrame({0, (kCheckBoxSide - kRowLabelHeight) / 2, width, kRowLabelHeight});
        row->addSubview(label);
        return label;
    };
    auto agree = makeLabel(agreeText, kAgreeTextColor);
    auto link = makeLabel(agreementLinkText, kLinkColor);
    link->setUserInteractionEnabled(true);
    // The link's recogniser lives inside the guide's own view tree, so a strong reference here
    // would form a cycle and the guide would never be freed.
    std::weak_ptr<LaunchLoadView> weak = self;
    link->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(weak, &LaunchLoadView::readUserProtocolAction)));
    m_agreementLink = link;

    // For W = 375 and labels 60 and 130 wide, the box starts at (375 - 215) / 2 = 80, the first
    // label at 80 + 25 + 3 = 108 and the link at 168. The order is fixed, as each left edge
    // depends on the one before.
    m_selectButton->setLeft((W - (kCheckBoxSide + agree->width() + link->width())) / 2);
    agree->setLeft(m_selectButton->right() + 3);
    link->setLeft(agree->right());
}

// A page is as wide as the scroll view, which pages by its own width, not the screen's.
void LaunchLoadView::scrollViewDidScroll(kit::ScrollView& scrollView)
{
    const double pageWidth = scrollView.bounds().width();
    if (pageWidth <= 0)
        return;
    // The indicator moves on when a page has been scrolled fully: with pages 375 wide, offset 374
    // is page 0 and 375 is page 1. The clamp keeps an offset outside the content within 0 to 4.
    int page = static_cast<int>(std::floor(scrollView.contentOffset().x / pageWidth));
    m_pageControl->setCurrentPage(std::clamp(page, 0, pageCount - 1));
}

// The reverse of scrollViewDidScroll: the chosen page times the page width becomes the new
// horizontal offset, and the vertical one is kept.
void LaunchLoadView::pageControlAction(kit::Control&)
{
    const double pageWidth = m_lauchScrollView->bounds().width();
    kit::Point offset = m_lauchScrollView->contentOffset();
    m_lauchScrollView->setContentOffset({pageWidth * m_pageControl->currentPage(), offset.y}, true);
}

void LaunchLoadView::selectAction(kit::Control&)
{
    m_selectButton->setSelected(!m_selectButton->isSelected());
}

void LaunchLoadView::readUserProtocolAction()
{
    // The host is held weakly; if it is gone, the tap does nothing.
    if (auto host = m_launchDelegate.lock())
        host->showRegisterProtocolPage();
}

void LaunchLoadView::tapAction(kit::Control&)
{
    comeIntoTheHomePage();
}

// The box is read at the moment of the tap. Unticked, the guide stays as it is behind the
// reminder, and the user has to tap enter again after ticking the box.
void LaunchLoadView::comeIntoTheHomePage()
{
    if (!m_selectButton->isSelected()) {
        showAlertWindow();
        return;
    }
    std::weak_ptr<LaunchLoadView> weak = kit::weakFrom(this);
    kit::View::animate(fadeDuration, [this] { setAlpha(0); }, [weak](bool) {
        // This strong reference keeps the guide alive to the end of the block, although removing
        // it from its superview may release its last other owner.
        auto guide = weak.lock();
        if (!guide)
            return;
        // True is stored once the user has finished the guide. It is written before the delegate
        // is called, so the delegate already finds it set.
        AppSettings::setBool(SettingsKeys::isFirstLaunch, true);
        // The superview has to be hidden before the removal below, after which the guide no longer
        // has one to ask.
        if (auto* host = guide->superview())
            host->setHidden(true);
        guide->removeFromSuperview();
        if (auto delegate = guide->launchDelegate())
            delegate->launchLoadViewDidFinish(*guide);
    });
}

// Called once, by the first showAlertWindow; later showings reuse the window. The box is a child
// of the dimming view, and its contents are placed in the box's own 310 x 136 coordinates.
void LaunchLoadView::buildAlertWindow()
{
    const kit::Rect screen = kit::Screen::main().bounds();
    const double W = screen.width();
    const double H = screen.height();
    m_alertWindow = std::make_shared<kit::Window>(screen);
    m_alertWindow->setWindowLevel(kit::Window::keyWindowLevel() + 3);
    m_alertWindow->setOpaque(false);
    m_alertWindow->setBackgroundColor(kit::Color::clear());

    auto dimming = std::make_shared<kit::View>(m_alertWindow->bounds());
    dimming->setBackgroundColor(kit::Color::black().withAlpha(0.6));
    m_alertWindow->addSubview(dimming);

    auto box = std::make_shared<kit::View>(kit::Rect {(W - 310) / 2, (H - 136) / 2, 310, 136});
    box->setBackgroundColor(kit::Color::white());
    box->setCornerRadius(3);
    box->setClipsToBounds(true);
    dimming->addSubview(box);

    auto text = std::make_shared<kit::Label>(kit::Rect {0, 25, 310, 17});
    text->setText(reminderText);
    text->setTextAlignment(kit::TextAlignment::Center);
    text->setFont(kit::Font::system(17));
    text->setTextColor(kit::Color::rgb255(50, 50, 50));
    box->addSubview(text);

    auto rule = std::make_shared<kit::View>(kit::Rect {0, 61, 310, 2});
    rule->setBackgroundColor(kReminderGreen);
    box->addSubview(rule);

    // Centred across the box and 12 points above its bottom edge: x = 193 / 2.0 = 96.5 and y = 136
    // - 12 - 45 = 79. Dividing by 2.0 keeps the half point that integer division would drop.
    m_alertButton = std::make_shared<kit::Button>(kit::Rect {(310 - 117) / 2.0, 136 - 12 - 45, 117, 45});
    m_alertButton->setTitle("确定");
    m_alertButton->setTitleColor(kit::Color::white());
    m_alertButton->titleLabel()->setFont(kit::Font::system(15));
    m_alertButton->setBackgroundColor(kReminderGreen);
    m_alertButton->setCornerRadius(3);
    m_alertButton->setClipsToBounds(true);
    m_alertButton->addTarget(kit::sharedFrom(this), &LaunchLoadView::agreeAction, kit::TouchUpInside);
    box->addSubview(m_alertButton);
}

void LaunchLoadView::showAlertWindow()
{
    if (!m_alertWindow)
        buildAlertWindow();
    // Counted before the fade starts, so that the completion of an earlier hide can tell that it
    // is out of date.
    ++m_alertGeneration;
    m_alertWindow->setHidden(false);
    m_alertWindow->setAlpha(0);
    auto window = m_alertWindow;
    kit::View::animate(reminderFadeDuration, [window] { window->setAlpha(1); });
}

void LaunchLoadView::hideAlertWindow()
{
    if (!m_alertWindow)
        return;
    // The blocks share ownership of the window, so it can finish fading even if the guide is
    // destroyed meanwhile.
    auto window = m_alertWindow;
    std::weak_ptr<LaunchLoadView> weak = kit::weakFrom(this);
    const unsigned generation = m_alertGeneration;
    kit::View::animate(reminderFadeDuration, [window] { window->setAlpha(0); }, [weak, window, generation](bool) {
        // A reminder shown again while this one faded stays up.
        auto guide = weak.lock();
        // If the first show set the count to 1, a hide remembers 1. A second show during the fade
        // makes it 2, the values differ and the window stays. With the guide gone nobody can show
        // it again, so it is hidden.
        if (!guide || guide->m_alertGeneration == generation)
            window->setHidden(true);
    });
}

// Closes the reminder and leaves the tick box untouched: agreeing still takes a tap on the box
// itself.
void LaunchLoadView::agreeAction(kit::Control&)
{
    hideAlertWindow();
}

} // namespace mirel
