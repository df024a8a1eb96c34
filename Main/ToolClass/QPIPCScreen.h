#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/Label.h"
#include "Kit/UI/View.h"

#include <memory>
#include <string>

namespace mirel {

class QPImagePickerController;

// One screen of the picker's stack: a green bar on top (title, left and right items) and the
// content below it. The picker shows the top screen of its stack in its window.
class QPIPCScreen : public std::enable_shared_from_this<QPIPCScreen> {
public:
    static constexpr double barHeight = 64;

    explicit QPIPCScreen(std::weak_ptr<QPImagePickerController> picker);
    virtual ~QPIPCScreen() = default;

    const std::shared_ptr<kit::View>& view();
    const std::shared_ptr<kit::View>& navigationBar() { view(); return m_bar; }
    const std::shared_ptr<kit::Label>& titleLabel() { view(); return m_titleLabel; }
    void setTitle(const std::string& title);
    std::string title() const { return m_title; }
    void setLeftItem(std::shared_ptr<kit::View> item);
    void setRightItem(std::shared_ptr<kit::View> item);
    const std::shared_ptr<kit::View>& rightItem() const { return m_rightItem; }
    const std::shared_ptr<kit::View>& leftItem() const { return m_leftItem; }
    std::shared_ptr<QPImagePickerController> imagePickerController() const { return m_picker.lock(); }

    // The area below the bar, in the screen's view.
    kit::Rect contentFrame() const;

    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}

    // The "取消" button both screens put on the right of their bar.
    static std::shared_ptr<kit::Button> makeCancelButton();

protected:
    std::weak_ptr<QPImagePickerController> m_picker;

private:
    std::shared_ptr<kit::View> m_view;
    std::shared_ptr<kit::View> m_bar;
    std::shared_ptr<kit::Label> m_titleLabel;
    std::shared_ptr<kit::View> m_leftItem;
    std::shared_ptr<kit::View> m_rightItem;
    std::string m_title;
};

} // namespace mirel
