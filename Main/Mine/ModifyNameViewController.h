#pragma once

#include "Kit/Core/NotificationCenter.h"
#include "Kit/UI/Text/TextField.h"
#include "Main/Screens/BaseViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {
class Button;
class BarButtonItem;
} // namespace kit

namespace mirel {

// Told the new nickname once the server has taken it.
class ModeifyNameViewControllerDelegate {
public:
    virtual ~ModeifyNameViewControllerDelegate() = default;
    virtual void modifiyUserInfoWithNickName(const std::string& name) = 0;
};

// The nickname editor: one text field with save and cancel, presented modally inside a
// BaseNavViewController. A name counts at most 10 characters, question marks not counted; an
// input method's composition is neither counted nor cut until it is committed. Save sends the
// name to the server and dismisses the editor; the delegate and the session record hear of the
// name only when the server took it, and a refusal shows the server's message.
class ModifyNameViewController : public BaseViewController, public kit::TextFieldDelegate {
public:
    static constexpr int maximumLength = 10;
    static constexpr int minimumLength = 2;
    static constexpr std::int64_t fieldTag = 2020;

    ModifyNameViewController() = default;
    const char* className() const override { return "ModifyNameViewController"; }

    std::string currentName;
    // The last accepted text; starts as the current name when that fits.
    std::string titleStr;
    std::weak_ptr<ModeifyNameViewControllerDelegate> delegate;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void saveAction();
    void cancelAction();
    // The length rule, after every edit of the field.
    void textChange();
    bool isSaveEnabled() const;

    bool shouldChangeCharacters(kit::TextField& field, kit::TextRange range, const std::string& replacement) override;

    const std::shared_ptr<kit::TextField>& textField() const { return m_field; }
    const std::shared_ptr<kit::Button>& saveButton() const { return m_saveButton; }
    const std::shared_ptr<kit::Button>& cancelButton() const { return m_cancelButton; }

    // The text with every "?" removed, the part that counts towards the limit.
    static std::string countedText(const std::string& text);

private:
    void initNavView();
    void initView();
    void changeNavFinishButtonStatus();
    void changeNavOriginButtonStatus();

    std::shared_ptr<kit::TextField> m_field;
    std::shared_ptr<kit::Button> m_saveButton;
    std::shared_ptr<kit::Button> m_cancelButton;
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
