#pragma once

#include "Kit/UI/Views/View.h"
#include "Main/Share/ShareType.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {
class Button;
class Control;
class Label;
}

namespace mirel {

// The discussion page's share sheet: looks and behaves as QVShareV, made from the interface
// file "DiscussShareV", shown with showShareView, and hands its handler the tapped button's tag
// as a ShareType (the same number).
class DiscussShareV : public kit::View {
public:
    using Handler = std::function<void(ShareType type)>;

    static constexpr const char* nibName = "DiscussShareV";
    static constexpr double sheetHeight = 220;

    static std::shared_ptr<DiscussShareV> singleton();

    // Starts with no outlets and no handler.
    explicit DiscussShareV(const kit::Rect& frame = {});

    const char* className() const override { return "DiscussShareV"; }

    void share(kit::Control& sender);
    void awakeFromNib() override;
    void showShareView();
    void bindTitle(const std::string& title);
    // Enables the WeChat buttons exactly when WeChat's library says WeChat is installed, the QQ
    // ones exactly when QQ is; save stays enabled.
    void draw(kit::Canvas& canvas, const kit::Rect& rect) override;
    void refreshButtonStates();

    // Outlets, held weakly: the view tree holds them.
    std::shared_ptr<kit::Label> title() const { return m_title.lock(); }
    std::shared_ptr<kit::Button> saveButton() const { return m_saveButton.lock(); }
    std::shared_ptr<kit::Button> qzone() const { return m_qzone.lock(); }
    std::shared_ptr<kit::Button> qq() const { return m_qq.lock(); }
    std::shared_ptr<kit::Button> moment() const { return m_moment.lock(); }
    std::shared_ptr<kit::Button> wechat() const { return m_wechat.lock(); }
    void setTitle(const std::shared_ptr<kit::Label>& title) { m_title = title; }
    void setSaveButton(const std::shared_ptr<kit::Button>& button) { m_saveButton = button; }
    void setQzone(const std::shared_ptr<kit::Button>& button) { m_qzone = button; }
    void setQq(const std::shared_ptr<kit::Button>& button) { m_qq = button; }
    void setMoment(const std::shared_ptr<kit::Button>& button) { m_moment = button; }
    void setWechat(const std::shared_ptr<kit::Button>& button) { m_wechat = button; }
    const Handler& handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    static void resetSingletonForTesting();

private:
    std::weak_ptr<kit::Label> m_title;
    std::weak_ptr<kit::Button> m_saveButton;
    std::weak_ptr<kit::Button> m_qzone;
    std::weak_ptr<kit::Button> m_qq;
    std::weak_ptr<kit::Button> m_moment;
    std::weak_ptr<kit::Button> m_wechat;
    Handler m_handler;
};

} // namespace mirel
