#pragma once

#include "Kit/UI/Controls/AlertAction.h"
#include "Kit/UI/Navigation/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {

class AlertView;
class Button;

enum class AlertControllerStyle { ActionSheet, Alert };

// An alert or an action sheet presented like any controller. The alert style shows the kit's
// alert (title, message, buttons; with two, the cancel one on the left); the sheet style
// slides a column of buttons up from the bottom, the cancel one apart at the foot, and a tap
// on the dimmed screen above counts as cancel. Choosing an action dismisses the controller,
// then runs the action's handler.
class AlertController : public ViewController {
public:
    static std::shared_ptr<AlertController> make(std::string title, std::string message, AlertControllerStyle style);

    AlertController(std::string title, std::string message, AlertControllerStyle style);
    ~AlertController() override;
    const char* className() const override { return "AlertController"; }

    const std::string& message() const { return m_message; }
    AlertControllerStyle preferredStyle() const { return m_style; }
    // Actions added after the controller is shown are not shown.
    void addAction(AlertActionPtr action);
    const std::vector<AlertActionPtr>& actions() const { return m_actions; }
    // Chooses an action as a tap on its button would; out of range does nothing.
    void pressAction(std::size_t index);

    // The alert view while the alert style shows; the sheet's buttons, in action order.
    std::shared_ptr<AlertView> alertView() const { return m_alertView; }
    const std::vector<std::shared_ptr<Button>>& sheetButtons() const { return m_sheetButtons; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void choose(const AlertActionPtr& action);
    void buildSheet();

    std::string m_message;
    AlertControllerStyle m_style;
    std::vector<AlertActionPtr> m_actions;
    std::shared_ptr<AlertView> m_alertView;
    std::vector<std::shared_ptr<Button>> m_sheetButtons;
    bool m_chosen = false;
};

using AlertControllerPtr = std::shared_ptr<AlertController>;

} // namespace kit
