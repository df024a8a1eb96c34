#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kit {

enum class AlertActionStyle { Default, Cancel, Destructive };

// One button of an alert controller and what it does once the alert has gone.
class AlertAction {
public:
    using Handler = std::function<void(AlertAction&)>;

    static std::shared_ptr<AlertAction> make(std::string title, AlertActionStyle style, Handler handler = {});

    const std::string& title() const { return m_title; }
    AlertActionStyle style() const { return m_style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void perform();

private:
    std::string m_title;
    AlertActionStyle m_style = AlertActionStyle::Default;
    Handler m_handler;
    bool m_enabled = true;
};

using AlertActionPtr = std::shared_ptr<AlertAction>;

} // namespace kit
