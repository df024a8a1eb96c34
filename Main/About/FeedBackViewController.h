#pragma once

#include "Kit/Core/NotificationCenter.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Text/TextView.h"

#include <memory>
#include <vector>

namespace kit {
class Button;
class ImageView;
class Label;
} // namespace kit

namespace mirel {

class FeedBackTableView;

// The feedback conversation ("意见反馈"): the messages between the user and the developers as
// bubbles, a header row to the contact form, and an input bar to send a new message. While a
// message is on its way "发送" is disabled and the text cannot change, so a second tap sends
// nothing and nothing typed meanwhile is lost; a failed send says so and keeps the text.
class FeedBackViewController : public kit::ViewController, public kit::TextViewDelegate {
public:
    static constexpr const char* hintText = "我想说";
    static constexpr const char* sendFailedText = "发送失败";
    static constexpr const char* backPicture = "return.png";
    static constexpr const char* inputFieldPicture = "jianpan1.png";

    FeedBackViewController() = default;
    void viewDidLoad() override;
    // Draws the page's pictures (its own and its list's pull-to-refresh header's) on a worker,
    // so that its first opening in the process finds them made; the screen it opens from calls
    // this when it loads.
    static void readAhead();

    void getFeedBack();
    void loadNewFeedBackDetailData();
    void loadMoreFeedBackDetailData();
    void sendButtonAction();
    void backAction();
    bool isSending() const { return m_sending; }

    bool shouldChangeText(kit::TextView& textView, kit::TextRange range, const std::string& replacement) override;
    void textViewDidChange(kit::TextView& textView) override;
    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;

    const std::shared_ptr<FeedBackTableView>& feedTableView() const { return m_feedTableView; }
    const std::shared_ptr<kit::ImageView>& inputTextBackImageView() const { return m_inputTextBackImageView; }
    const std::shared_ptr<kit::TextView>& commentTextView() const { return m_commentTextView; }
    const std::shared_ptr<kit::Label>& textHintLabel() const { return m_textHintLabel; }
    const std::shared_ptr<kit::Button>& sendButton() const { return m_sendButton; }

private:
    enum class FetchKind { First, Refresh, AfterSend };

    void initNavViews();
    void initViews();
    void initBottomScrollViewRightPart();
    void fetch(FetchKind kind);
    void fetched(FetchKind kind, std::optional<std::string> error);
    void posted(std::optional<std::string> error);
    void keyboardShowNotification(const kit::Notification& notification);
    void keyboardWillHide(const kit::Notification& notification);

    std::shared_ptr<FeedBackTableView> m_feedTableView;
    std::shared_ptr<kit::ImageView> m_inputTextBackImageView;
    std::shared_ptr<kit::ImageView> m_rightImgView;
    std::shared_ptr<kit::TextView> m_commentTextView;
    std::shared_ptr<kit::Label> m_textHintLabel;
    std::shared_ptr<kit::Button> m_sendButton;
    bool m_sending = false;
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
