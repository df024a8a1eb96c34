#pragma once

#include "Kit/Core/Json.h"
#include "Main/Screens/BaseViewController.h"

#include <memory>
#include <string>

namespace kit {
class Button;
class Label;
class ImageView;
} // namespace kit

namespace mirel {

// "申请已提交": asks for the state of the user's application and shows one status view:
// waiting (2), passed (0) or refused (1, with the reason). A waiting answer keeps "isCheckIn";
// passed or refused clears it. A refused or failed request shows its message and no view, and
// leaves "isCheckIn" as it was. Back returns to the find-themes screen.
class CheckThemeViewController : public BaseViewController {
public:
    static constexpr const char* serverErrorText = "抱歉，服务器出错啦！";
    static constexpr const char* defaultRejectionText =
        "申请的主题不合适，申请的内容不合适，申请的人不合适，申请的小组不合适，申请的时间不合适。总而言之，就是不合适！！！";

    enum class Shown { Nothing, Waiting, Passed, Refused };

    const char* className() const override { return "CheckThemeViewController"; }
    void viewDidLoad() override;
    void initWaitPassView();
    void initPassView();
    void initNoPassView(const std::string& rej);
    // "重新申请".
    void buttonClick();
    void backAction() override;

    Shown shown() const { return m_shown; }
    // Whether the status request has been answered (either way).
    bool answered() const { return m_answered; }
    const std::shared_ptr<kit::View>& waitPassView() const { return m_waitPassView; }
    const std::shared_ptr<kit::View>& passView() const { return m_passView; }
    const std::shared_ptr<kit::View>& noPassView() const { return m_noPassView; }
    const std::shared_ptr<kit::Label>& reasonLabel() const { return m_reasonLabel; }
    const std::shared_ptr<kit::ImageView>& reasonBackground() const { return m_reasonBackground; }
    const std::shared_ptr<kit::Button>& reapplyButton() const { return m_reapplyButton; }

private:
    void statusReplied(long status, bool success, const std::string& rej, const kit::Json& reply);
    std::shared_ptr<kit::View> statusView(const char* picture, const char* title, const char* explanation);

    std::shared_ptr<kit::View> m_waitPassView;
    std::shared_ptr<kit::View> m_passView;
    std::shared_ptr<kit::View> m_noPassView;
    std::shared_ptr<kit::Label> m_reasonLabel;
    std::shared_ptr<kit::ImageView> m_reasonBackground;
    std::shared_ptr<kit::Button> m_reapplyButton;
    Shown m_shown = Shown::Nothing;
    bool m_answered = false;
};

} // namespace mirel
