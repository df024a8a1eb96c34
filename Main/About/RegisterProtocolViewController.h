#pragma once

#include "Main/Screens/BaseViewController.h"

#include <memory>
#include <string>

namespace kit {
class Label;
class ScrollView;
} // namespace kit

namespace mirel {

// The licence and service agreement page, pushed from the first-launch guide's link: the
// agreement's text, read-only, scrolling.
class RegisterProtocolViewController : public BaseViewController {
public:
    static constexpr const char* pageTitle = "软件许可及服务协议";

    RegisterProtocolViewController() = default;
    void viewDidLoad() override;

    // The agreement as the app ships it; empty when the document cannot be read.
    static std::string agreementText();

    const std::shared_ptr<kit::Label>& documentLabel() const { return m_documentLabel; }
    const std::shared_ptr<kit::ScrollView>& scrollView() const { return m_scrollView; }

private:
    std::shared_ptr<kit::ScrollView> m_scrollView;
    std::shared_ptr<kit::Label> m_documentLabel;
};

} // namespace mirel
