#pragma once

#include "Main/Screens/BaseViewController.h"

#include <memory>

namespace mirel {

class CSSegment;
class QQHelperView;
class WechatHelperView;

// The usage help page ("使用帮助"): a "微信" / "QQ" switch over two picture guides; each guide
// keeps its page while the other shows.
class UserHelperController : public BaseViewController {
public:
    UserHelperController() = default;
    void viewDidLoad() override;

    void segmentAction();

    const std::shared_ptr<CSSegment>& mySegment() const { return m_mySegment; }
    const std::shared_ptr<WechatHelperView>& wechatHelperView() const { return m_wechatHelperView; }
    const std::shared_ptr<QQHelperView>& qqHelperView() const { return m_qqHelperView; }

private:
    void initSubViews();
    void initwechatHelperView();
    void initQQHelperView();

    std::shared_ptr<CSSegment> m_mySegment;
    std::shared_ptr<WechatHelperView> m_wechatHelperView;
    std::shared_ptr<QQHelperView> m_qqHelperView;
};

} // namespace mirel
