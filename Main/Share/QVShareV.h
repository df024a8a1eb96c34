#pragma once

#include "Kit/UI/Views/View.h"
#include "Main/Share/ShareType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kit {
class Button;
class Control;
class Label;
}

namespace mirel {

// The share sheet: a title line and five buttons (WeChat chat, WeChat moments, QQ, Qzone, save
// to the photo album, tagged 2, 3, 4, 5 and 8), shown on the shared pop-up window. It only
// reports which button was tapped; the caller's handler does the rest (see StandardShare).
// One shared sheet, made from the interface file "ShareV" at first use; every screen reuses it,
// so its title and handler are those of the screen that showed it last.
class QVShareV : public kit::View {
public:
    using Handler = std::function<void(std::int64_t tag)>;

    static constexpr const char* nibName = "ShareV";
    // The sheet's own height; its content ends there.
    static constexpr double sheetHeight = 220;

    static std::shared_ptr<QVShareV> singleton();

    const char* className() const override { return "QVShareV"; }

    // Lays out and styles the title and the buttons for the screen's width.
    void awakeFromNib() override;
    // Shows the sheet on the pop-up window; a tap on the dimmed area closes it.
    void show();
    // The title line's text (any number of lines); the buttons' states are refreshed.
    void bindTitle(const std::string& title);
    // The buttons' action: the handler with the button's tag (the alert "找不到回调" when there
    // is none), then the sheet leaves the window and the window hides.
    void share(kit::Control& sender);
    // Enables the WeChat buttons exactly when WeChat is installed, the QQ ones exactly when QQ
    // is; save stays enabled.
    void draw(kit::Canvas& canvas, const kit::Rect& rect) override;

    const std::shared_ptr<kit::Label>& title() const { return m_title; }
    const std::shared_ptr<kit::Button>& wechat() const { return m_wechat; }
    const std::shared_ptr<kit::Button>& moment() const { return m_moment; }
    const std::shared_ptr<kit::Button>& qq() const { return m_qq; }
    const std::shared_ptr<kit::Button>& qzone() const { return m_qzone; }
    std::shared_ptr<kit::Button> saveButton() const { return m_saveButton.lock(); }
    const Handler& handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // The interface file's outlets.
    void setTitle(std::shared_ptr<kit::Label> title) { m_title = std::move(title); }
    void setWechat(std::shared_ptr<kit::Button> button) { m_wechat = std::move(button); }
    void setMoment(std::shared_ptr<kit::Button> button) { m_moment = std::move(button); }
    void setQq(std::shared_ptr<kit::Button> button) { m_qq = std::move(button); }
    void setQzone(std::shared_ptr<kit::Button> button) { m_qzone = std::move(button); }
    void setSaveButton(const std::shared_ptr<kit::Button>& button) { m_saveButton = button; }

    // Refreshes the buttons' enabled states from the installed tests, as drawing does.
    void refreshButtonStates();

    // Drops the shared sheet so the next singleton() makes a new one (tests).
    static void resetSingletonForTesting();

private:
    std::shared_ptr<kit::Label> m_title;
    std::shared_ptr<kit::Button> m_wechat;
    std::shared_ptr<kit::Button> m_moment;
    std::shared_ptr<kit::Button> m_qq;
    std::shared_ptr<kit::Button> m_qzone;
    std::weak_ptr<kit::Button> m_saveButton;
    Handler m_handler;
};

} // namespace mirel
