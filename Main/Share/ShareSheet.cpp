/*
 * Builds, lays out and shows a share sheet on the shared pop-up window, working on plain views and
 * outlets so that different sheet classes can use it. build() makes the subviews at provisional
 * frames, layout() gives them their places and tags, and refresh() sets which can be tapped.
 * present() stacks a clear backdrop and then the sheet on the window, and dismiss() takes both off
 * before hiding it. The window's subview list is the state the last two share: the backdrop is
 * found there by its tag.
 */
#include "Main/Share/ShareSheet.h"

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Main/Share/QVShareV.h"
#include "Main/Share/ShareType.h"
#include "Main/Support/Common.h"
#include "Main/Widgets/KXPopWindow.h"

#include <string>

namespace mirel::sharesheet {

namespace {
constexpr double kMargin = 28;
constexpr double kButtonWidth = 52;
constexpr double kButtonHeight = 73;
constexpr double kButtonTop = 44;
constexpr double kRowGap = 30;
// The picture's square on top of a button; the title stands below it.
constexpr double kPictureSide = 52;
// A title may run this far past each side of its 52-point button.
constexpr double kTitleOverhang = 24;
// The backdrop under the sheet that takes taps on the dimmed area.
constexpr std::int64_t kBackdropTag = 0x5eed;

std::shared_ptr<kit::Button> makeButton(const char* picture, const char* title, const std::function<void(kit::Control&)>& tapped,
    kit::View& sheet)
{
    auto button = std::make_shared<kit::Button>(kit::Rect {0, 0, kButtonWidth, kButtonHeight});
    button->setImage(kit::Image::named(picture));
    button->setTitle(std::string(title));
    button->addTarget(&sheet, kit::TouchUpInside, tapped);
    // The sheet's subview list keeps the button alive; QVShareV holds its save button only weakly.
    sheet.addSubview(button);
    return button;
}

void styleButton(kit::Button& button, double left, std::int64_t tag, const char* disabledPicture)
{
    button.setFrame({left, kButtonTop, kButtonWidth, kButtonHeight});
    button.titleLabel()->setFont(kit::Font::system(15));
    button.setTitleColor(rgbaColor(100, 100, 100, 1), kit::ControlStateNormal);
    button.setTag(tag);
    if (disabledPicture)
        button.setImage(kit::Image::named(disabledPicture), kit::ControlStateDisabled);
    // The picture on top, the title centred below it: the button's row of picture and title is
    // folded into a column by the insets.
    button.setAdjustsImageWhenDisabled(false);
    // The bottom inset of 73 - 52 = 21 points leaves the picture the top 52-point square and the
    // title the strip below.
    button.setImageEdgeInsets({0, 0, kButtonHeight - kPictureSide, 0});
    // The left inset is -52 - 24 = -76: the 52 takes back the room the picture uses in the row,
    // the 24 is the overhang. The title thus spans -24 to 76, 100 points centred on the button's
    // middle at 26.
    button.setTitleEdgeInsets({kPictureSide, -kPictureSide - kTitleOverhang, 0, -kTitleOverhang});
}
} // namespace

Subviews build(kit::View& sheet, const std::function<void(kit::Control&)>& tapped)
{
    sheet.setFrame({0, 0, screenWidth(), QVShareV::sheetHeight});
    sheet.setBackgroundColor(kit::Color::white());
    Subviews views;
    views.title = std::make_shared<kit::Label>(kit::Rect {0, 0, screenWidth(), 17});
    sheet.addSubview(views.title);
    views.wechat = makeButton("weixin.png", "微信", tapped, sheet);
    views.moment = makeButton("friends.png", "朋友圈", tapped, sheet);
    views.qq = makeButton("qq.png", "QQ好友", tapped, sheet);
    views.qzone = makeButton("kongjian.png", "QQ空间", tapped, sheet);
    views.save = makeButton("download.png", "保存到本地", tapped, sheet);
    return views;
}

void layout(const Outlets& o)
{
    const double W = screenWidth();
    if (o.title) {
        o.title->setFrame({kMargin, 12, W - kMargin, 17});
        o.title->setFont(kit::Font::system(17));
        o.title->setTextColor(rgbaColor(50, 50, 50, 1));
        o.title->setTextAlignment(kit::TextAlignment::Left);
    }
    // The four target buttons spread evenly between margins of 28 points.
    const double gap = (W - 2 * kMargin - 4 * kButtonWidth) / 3;
    // On a 375-point screen the gap is (375 - 56 - 208) / 3 = 37, so the buttons start at 28, 117,
    // 206 and 295, and the last ends at 347, 28 short of the edge.
    double left = o.title ? o.title->left() : kMargin;
    struct Row {
        kit::Button* button;
        std::int64_t tag;
        const char* disabled;
    } rows[] = {
        {o.wechat, ShareTypeWeChat, "weixin1.png"},
        {o.moment, ShareTypeWeChatMoment, "friends1.png"},
        {o.qq, ShareTypeQQ, "qq1.png"},
        {o.qzone, ShareTypeQzone, "kongjian1.png"},
    };
    for (const Row& row : rows) {
        if (row.button)
            styleButton(*row.button, left, row.tag, row.disabled);
        // Advances for a missing button too, so the others keep their columns.
        left += kButtonWidth + gap;
    }
    // Placed after the loop because it reads the WeChat button's final frame. Its top is 44 + 73 +
    // 30 = 147 and its bottom 220, exactly QVShareV::sheetHeight; without a WeChat button the
    // fallbacks give the same place.
    if (o.save) {
        double saveLeft = o.wechat ? o.wechat->left() : kMargin;
        styleButton(*o.save, saveLeft, ShareTypeSaveToAlbum, nullptr);
        o.save->setTop((o.wechat ? o.wechat->bottom() : kButtonTop + kButtonHeight) + kRowGap);
    }
}

// The save button is left out because saving needs neither app; layout() gives it no disabled
// picture for the same reason.
void refresh(const Outlets& o, bool weChatInstalled, bool qqInstalled)
{
    for (kit::Button* button : {o.wechat, o.moment})
        if (button)
            button->setEnabled(weChatInstalled);
    for (kit::Button* button : {o.qq, o.qzone})
        if (button)
            button->setEnabled(qqInstalled);
}

void present(const std::shared_ptr<kit::View>& sheet)
{
    auto window = KXPopWindow::sharedWindow();
    window->setIsClickPartHidden(false);
    window->show();
    window->setBackgroundColor(kit::Color::clear());

    // A clear backdrop under the sheet: a tap on the dimmed area takes the sheet out of the
    // window as well as hiding it. The sheet's own background does the same.
    std::weak_ptr<kit::View> weakSheet = sheet;
    // The sheet owns a recognizer that owns this closure, so a strong reference here would keep
    // the sheet alive in a cycle.
    auto dismissSheet = [weakSheet](kit::GestureRecognizer&) {
        if (auto s = weakSheet.lock())
            dismiss(*s);
    };
    std::shared_ptr<kit::View> backdrop;
    // A backdrop is still there when a sheet is presented again without a dismiss between; reusing
    // it avoids stacking a second one.
    for (const auto& view : window->subviews())
        if (view->tag() == kBackdropTag)
            backdrop = view;
    if (!backdrop) {
        backdrop = std::make_shared<kit::View>(window->bounds());
        backdrop->setTag(kBackdropTag);
        backdrop->setBackgroundColor(kit::Color::clear());
        backdrop->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    }
    backdrop->setUserInteractionEnabled(true);
    // The old recognizers may close a different sheet, so they are replaced each time. The loop
    // walks a copy because removal changes the list.
    for (const auto& recognizer : std::vector(backdrop->gestureRecognizers()))
        backdrop->removeGestureRecognizer(recognizer.get());
    backdrop->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(dismissSheet));
    // A reused sheet keeps its recognizer from the first time; that one refers to this same sheet,
    // so it stays valid and a second is not needed.
    if (sheet->gestureRecognizers().empty())
        sheet->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(dismissSheet));

    // Backdrop first, sheet second: the sheet must end up in front or the backdrop would take the
    // taps meant for its buttons.
    if (backdrop->superview() == window.get())
        window->bringSubviewToFront(backdrop.get());
    else
        window->addSubview(backdrop);
    if (sheet->superview() == window.get())
        window->bringSubviewToFront(sheet.get());
    else
        window->addSubview(sheet);
}

void dismiss(kit::View& sheet)
{
    auto window = KXPopWindow::sharedWindow();
    // Walks a copy, since removing a view changes the window's own list.
    for (const auto& view : std::vector(window->subviews()))
        if (view->tag() == kBackdropTag)
            view->removeFromSuperview();
    // A sheet that is already off the window is accepted, so a second dismiss just hides the
    // window again.
    if (sheet.superview())
        sheet.removeFromSuperview();
    window->hide();
}

} // namespace mirel::sharesheet
