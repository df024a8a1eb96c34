#pragma once

#include "Kit/Core/NotificationCenter.h"
#include "Main/Widgets/CSAlertView.h"

#include <cstdint>
#include <memory>

namespace mirel {

// The question, once per run, whether to go on over mobile data: asked when the square is about
// to show while the network is not Wi-Fi and nobody has answered yet ("isCheck"). "继续下载"
// answers it; "去开启WIFI" opens the system's Wi-Fi settings where the platform has them and
// leaves the question up. A network change to Wi-Fi ("checkNetworkStatus") answers it too.
class MobileDataPrompt : public CSAlertViewDelegate, public std::enable_shared_from_this<MobileDataPrompt> {
public:
    static constexpr const char* title = "WiFi（无线网络）未连接";
    static constexpr const char* message = "非WiFi网络下载表情会消耗一定流量，确认继续下载？";

    static std::shared_ptr<MobileDataPrompt> create();
    ~MobileDataPrompt() override;

    void showIfNeeded();
    // While the question is open, looks at the network again; on Wi-Fi it settles the question
    // and closes the prompt.
    void checkNetworkStatus();
    void clickedButtonAtIndex(CSAlertView& alertView, std::int32_t buttonIndex) override;

    // The prompt while it is up.
    const std::shared_ptr<CSAlertView>& alert() const { return m_alert; }

private:
    void close();

    std::shared_ptr<CSAlertView> m_alert;
    kit::Subscription m_networkChange;
};

} // namespace mirel
