/*
 * Lays out a message list above an input bar and fills both ends of the exchange through
 * FeedbackClient. Fetches go through fetch() and come back to fetched(), where the FetchKind
 * decides whether the list is cleared first and whether the pull state is closed or the newest row
 * is scrolled into view. Sending runs from sendButtonAction() to posted(), which on success
 * fetches again, so a sent message appears only as part of the fetched conversation. In between,
 * m_sending locks the button and the text. The keyboard handlers move the bar and the list
 * together.
 */
#include "Main/About/FeedBackViewController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/RefreshHeaderView.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Main/About/FeedBackTableView.h"
#include "Main/About/FeedbackClient.h"
#include "Main/About/FeedbackRecords.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

void FeedBackViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    setTitle("意见反馈");
    initViews();
    // Comes after initViews() because fetched() dereferences the list without a null check; the
    // keyboard handlers below need the views in the same way.
    getFeedBack();
    initNavViews();
    auto& center = kit::NotificationCenter::defaultCenter();
    m_subscriptions.push_back(center.subscribe(kit::Keyboard::willShowNotification, kit::bindWeak(this, &FeedBackViewController::keyboardShowNotification)));
    m_subscriptions.push_back(center.subscribe(kit::Keyboard::willHideNotification, kit::bindWeak(this, &FeedBackViewController::keyboardWillHide)));
}

void FeedBackViewController::readAhead()
{
    // The block captures nothing, so it can run before a page exists and after one has gone.
    kit::dispatchGlobalAsync(kit::QueuePriority::Low, [] {
        for (const char* name : {backPicture, inputFieldPicture, FeedBackTableViewCell::contactArrowPicture,
                 FeedBackTableViewCell::developerAvatarPicture, FeedBackTableViewCell::developerBubblePicture,
                 FeedBackTableViewCell::userBubblePicture, kit::RefreshHeaderView::arrowPictureName, kit::RefreshHeaderView::ringPictureName})
            (void)kit::Image::named(name);
    });
}

void FeedBackViewController::initNavViews()
{
    auto back = std::make_shared<kit::Button>(kit::Rect {0, 0, 45, 45});
    back->setBackgroundColor(kit::Color::clear());
    back->setImage(kit::Image::named(backPicture));
    // The negative left inset draws the picture toward the screen edge while the button keeps its
    // 45 by 45 touch area.
    back->setImageEdgeInsets({3, -30, 0, 0});
    back->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &FeedBackViewController::backAction));
    navigationItem()->setLeftBarButtonItem(kit::BarButtonItem::withCustomView(back));
}

void FeedBackViewController::backAction()
{
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void FeedBackViewController::initViews()
{
    const double W = screenWidth(), H = screenHeight();
    // The list leaves 50 points for the input bar. With a screen height of 667 and top bars of 64,
    // the list is 553 high and the bar takes 553 to 603.
    m_feedTableView = std::make_shared<FeedBackTableView>(kit::Rect {0, 0, W, H - topBarsHeight - 50}, kit::TableViewStyle::Grouped);
    m_feedTableView->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    m_feedTableView->setShowsVerticalScrollIndicator(false);
    m_feedTableView->setShowsHorizontalScrollIndicator(false);
    m_feedTableView->setBackgroundColor(hexColor(0xF5F5F5));
    // Both flags start as true, meaning no load is running; the pull-up block below starts one
    // only while its flag is true.
    m_feedTableView->setIsPullUpComplete(true);
    m_feedTableView->setIsPullDownComplete(true);
    std::weak_ptr<FeedBackViewController> weak = kit::weakFrom(this);
    m_feedTableView->setPullDownReload(kit::bindWeak(this, &FeedBackViewController::loadNewFeedBackDetailData));
    m_feedTableView->setPullUpBlock([weak](BaseTableView& list) {
        auto self = weak.lock();
        if (self && list.isPullUpComplete()) {
            self->loadMoreFeedBackDetailData();
            // Lowering the flag after the request is in order because a completion runs only after
            // the fetch call has returned, so fetched() cannot come in between.
            list.setIsPullUpComplete(false);
        }
    });
    // The text view is created at the end of this method, so this block may only run after that.
    m_feedTableView->setLoadingBlock([weak](BaseTableView&) {
        auto self = weak.lock();
        if (self && self->m_commentTextView->isFirstResponder())
            self->m_commentTextView->resignFirstResponder();
    });
    view()->addSubview(m_feedTableView);
    // Must follow the list's creation, since the bar is placed at the list's bottom edge.
    initBottomScrollViewRightPart();
}

void FeedBackViewController::initBottomScrollViewRightPart()
{
    const double W = screenWidth();
    m_inputTextBackImageView = std::make_shared<kit::ImageView>(kit::Rect {0, m_feedTableView->bottom(), W, 50});
    m_inputTextBackImageView->setUserInteractionEnabled(true);
    view()->addSubview(m_inputTextBackImageView);

    m_rightImgView = std::make_shared<kit::ImageView>(kit::Rect {12, 6, W - 75, 38});
    m_rightImgView->setBackgroundColor(kit::Color::clear());
    // The 17 points at the left and right ends keep their shape and only the middle stretches.
    // Without the picture the field still works, just with no image behind it.
    if (auto field = kit::Image::named(inputFieldPicture))
        m_rightImgView->setImage(field->resizable({0, 17, 0, 17}, kit::ResizingMode::Stretch));
    m_rightImgView->setUserInteractionEnabled(true);
    m_inputTextBackImageView->addSubview(m_rightImgView);

    // The field is W - 75 wide, so a text view starting at 15 and W - 105 wide leaves 15 points
    // free on either side.
    m_commentTextView = std::make_shared<kit::TextView>(kit::Rect {15, 0, W - 105, 38});
    m_commentTextView->setBackgroundColor(kit::Color::clear());
    m_commentTextView->setFont(systemFont(15));
    m_commentTextView->setTextColor(hexColor(0x323232));
    m_commentTextView->setDelegate(kit::weakFrom(this));
    m_rightImgView->addSubview(m_commentTextView);

    m_textHintLabel = std::make_shared<kit::Label>(kit::Rect {5, 0, W - 110, 38});
    m_textHintLabel->setText(hintText);
    m_textHintLabel->setFont(systemFont(15));
    m_textHintLabel->setTextColor(hexColor(0xBCBCBC));
    m_textHintLabel->setTextAlignment(kit::TextAlignment::Left);
    // Lets a tap on the hint reach the text view beneath it.
    m_textHintLabel->setUserInteractionEnabled(false);
    m_commentTextView->addSubview(m_textHintLabel);

    // Starts at W - 63, exactly where the field ends (12 + W - 75), and 16.5 centres a height of
    // 17 in the 50-point bar.
    m_sendButton = std::make_shared<kit::Button>(kit::Rect {W - 63, 16.5, 63, 17});
    m_sendButton->setTitle("发送");
    m_sendButton->setTitleColor(themeGreenColor());
    m_sendButton->titleLabel()->setFont(systemFont(17));
    m_sendButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &FeedBackViewController::sendButtonAction));
    m_inputTextBackImageView->addSubview(m_sendButton);
}

// Fetching.

void FeedBackViewController::getFeedBack() { fetch(FetchKind::First); }
void FeedBackViewController::loadNewFeedBackDetailData() { fetch(FetchKind::Refresh); }
// Same kind as a pull down: the request carries no page or offset, and its result replaces the
// whole list.
void FeedBackViewController::loadMoreFeedBackDetailData() { fetch(FetchKind::Refresh); }

void FeedBackViewController::fetch(FetchKind kind)
{
    FeedbackClient::shared().fetch(kit::bindWeak(this, &FeedBackViewController::fetched, kind));
}

void FeedBackViewController::fetched(FetchKind kind, std::optional<std::string> error)
{
    auto& list = *m_feedTableView;
    if (!error) {
        // The first load fills a list that is still empty; every later one replaces it whole.
        if (kind != FetchKind::First)
            list.dataList()->clear();
        for (auto& model : feedbackModelsFromRecords(FeedbackClient::shared().conversation()))
            list.dataList()->push_back(std::move(model));
    }
    // Runs on failure too, when the list still holds its former rows, and before the scroll below,
    // which needs the new rows in place.
    list.reloadData();
    if (kind == FetchKind::AfterSend) {
        // The empty check also keeps size() - 1 from wrapping around on an unsigned zero.
        if (!error && !list.dataList()->empty())
            list.scrollToRowAtIndexPath(kit::IndexPath::forRow(list.dataList()->size() - 1, 0), kit::TableViewScrollPosition::Bottom, true);
        // A fetch after sending was not started by a pull, so the pull and paging state is left
        // alone.
        return;
    }
    list.setIsPullDownComplete(true);
    list.endPaging();
    list.stopLoading();
    list.doneLoadingTableViewData();
}

// Sending.

void FeedBackViewController::sendButtonAction()
{
    if (m_sending)
        return;
    std::string text = m_commentTextView->text();
    // Only a fully empty text is refused; a single space is sent.
    if (text.empty()) {
        UIUtilTool::showHUD("输入为空", 1.0, *m_inputTextBackImageView);
        return;
    }
    // Set before posting, so that from here on shouldChangeText() refuses edits and a second tap
    // returns early.
    m_sending = true;
    m_sendButton->setEnabled(false);
    FeedbackClient::shared().post({{"content", text}}, kit::bindWeak(this, &FeedBackViewController::posted));
}

void FeedBackViewController::posted(std::optional<std::string> error)
{
    // Unlocked before the error check, so a failed send can be tried again with the text still in
    // the field.
    m_sending = false;
    m_sendButton->setEnabled(true);
    if (error) {
        UIUtilTool::showHUD(sendFailedText, 1.0, *view());
        return;
    }
    m_commentTextView->resignFirstResponder();
    m_commentTextView->setText("");
    // Shown directly, so the hint does not depend on textViewDidChange() being called for a text
    // set in code.
    m_textHintLabel->setHidden(false);
    fetch(FetchKind::AfterSend);
}

// Typing.

bool FeedBackViewController::shouldChangeText(kit::TextView& textView, kit::TextRange, const std::string& replacement)
{
    // The text stays as sent until the post has answered.
    if (m_sending)
        return false;
    // The return key closes the keyboard instead of adding a line. Only a lone line break matches,
    // so pasted text containing breaks is accepted.
    if (replacement == "\n") {
        textView.resignFirstResponder();
        return false;
    }
    return true;
}

void FeedBackViewController::textViewDidChange(kit::TextView& textView)
{
    m_textHintLabel->setHidden(!textView.text().empty());
}

void FeedBackViewController::touchesBegan(const kit::TouchSet& touches, const kit::Event& event)
{
    m_commentTextView->resignFirstResponder();
    kit::ViewController::touchesBegan(touches, event);
}

// The keyboard.

void FeedBackViewController::keyboardShowNotification(const kit::Notification& notification)
{
    // Only this screen's own typing moves it: the contact form above it has its own keyboard.
    auto* nav = navigationController();
    if (!nav || nav->topViewController().get() != this)
        return;
    const double H = screenHeight();
    double keyboardHeight = kit::Keyboard::frameFromUserInfo(notification.userInfo).height();
    double duration = kit::Keyboard::durationFromUserInfo(notification.userInfo);
    // The block captures locals by reference, so it has to run before animate() returns.
    kit::View::animate(duration, [&] {
        // The view's coordinates start below the top bars, hence the subtraction. With 667, 64 and
        // a keyboard of 216 the bar's bottom goes to 387, and the list then ends at the bar's top,
        // so the bar has to move first.
        m_inputTextBackImageView->setBottom(H - topBarsHeight - keyboardHeight);
        m_feedTableView->setBottom(m_inputTextBackImageView->top());
    });
}

// Needs no check for the top page: it restores the positions set in initViews(), which changes
// nothing if the bar was never raised. Here the list moves first and the bar follows its bottom
// edge.
void FeedBackViewController::keyboardWillHide(const kit::Notification& notification)
{
    const double H = screenHeight();
    double duration = kit::Keyboard::durationFromUserInfo(notification.userInfo);
    kit::View::animate(duration, [&] {
        m_feedTableView->setBottom(H - topBarsHeight - 50);
        m_inputTextBackImageView->setTop(m_feedTableView->bottom());
    });
}

} // namespace mirel
