#pragma once

#include "Kit/UI/Views/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class AlertView;
class Button;
class Label;
class Window;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // 0 is the cancel button when there is one, then the other buttons in order.
    virtual void clickedButtonAtIndex(AlertView& alert, int index) {}
};

// The system's alert: a title, a message and a row (or, past two, a column) of buttons on a
// dimmed screen, in a window of its own at alert level. A tap on a button closes it, then runs
// that button's handler and tells the delegate.
class AlertView : public View {
public:
    enum class ActionStyle { Default, Cancel, Destructive };
    struct Action {
        std::string title;
        ActionStyle style = ActionStyle::Default;
        std::function<void()> handler;
    };

    AlertView(std::string title, std::string message);
    static std::shared_ptr<AlertView> make(std::string title, std::string message, std::string cancelTitle,
        std::vector<std::string> otherTitles = {}, std::weak_ptr<AlertViewDelegate> delegate = {});

    const char* className() const override { return "AlertView"; }
    std::string debugDescription() const override { return "\"" + m_title + "\""; }

    void addAction(Action action);
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::string& title() const { return m_title; }
    const std::string& message() const { return m_message; }
    std::vector<std::string> buttonTitles() const;

    void show();
    void dismiss();
    bool isVisible() const;
    // Presses a button as a tap would (tests and keyboard shortcuts).
    void pressButton(int index);

    // The alerts on screen now, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

private:
    void build();
    std::string m_title;
    std::string m_message;
    std::vector<Action> m_actions;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Label> m_messageLabel;
    std::vector<std::shared_ptr<Button>> m_buttons;
    std::vector<std::shared_ptr<View>> m_separators;
    std::shared_ptr<Window> m_window;
};

} // namespace kit
