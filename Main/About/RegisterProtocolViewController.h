#pragma once

#include "Main/About/AgreementDocumentController.h"

namespace mirel {

// The licence and service agreement, pushed from the agreements page and from the first-launch
// guide's link.
class RegisterProtocolViewController : public AgreementDocumentController {
public:
    static constexpr const char* pageTitle = "软件许可及服务协议";
    static constexpr const char* resourceName = "UserProcotol";

    RegisterProtocolViewController()
        : AgreementDocumentController(pageTitle, resourceName)
    {
    }
};

// The statement on intellectual property, pushed from the agreements page.
class IntellectualPropertyRightsController : public AgreementDocumentController {
public:
    static constexpr const char* pageTitle = "知识产权声明";
    static constexpr const char* resourceName = "IntellectualPropertyRights";

    IntellectualPropertyRightsController()
        : AgreementDocumentController(pageTitle, resourceName)
    {
    }
};

} // namespace mirel
