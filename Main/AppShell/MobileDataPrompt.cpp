/*
 * Decides when the mobile-data question appears and when it counts as answered. Two things are
 * tracked: the isCheck setting, which says the question is settled, and m_alert, which is set
 * while the prompt is up. The square's appearance can open the prompt, while a button or a network
 * change to Wi-Fi can settle and close it.
 */
#include "Main/AppShell/MobileDataPrompt.h"

#include "Kit/Core/Weak.h"
#include "Kit/Device/UrlOpener.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/CSCheckNetWorkingStatus.h"

namespace mirel {

namespace {
constexpr const char* kWifiSettingsUrl = "prefs:root=WIFI";
} // namespace

// The subscription needs a weak pointer to the finished object, which a constructor cannot supply,
// so a prompt made without create() would miss network changes.
std::shared_ptr<MobileDataPrompt> MobileDataPrompt::create()
{
    auto prompt = std::make_shared<MobileDataPrompt>();
    prompt->m_networkChange = kit::NotificationCenter::defaultCenter().subscribe(Notifications::checkNetworkStatus,
        kit::bindWeakDroppingArgs(std::weak_ptr<MobileDataPrompt>(prompt), &MobileDataPrompt::checkNetworkStatus));
    return prompt;
}

MobileDataPrompt::~MobileDataPrompt()
{
    if (m_alert)
        m_alert->hidden();
}

void MobileDataPrompt::showIfNeeded()
{
    if (AppSettings::boolValue(SettingsKeys::isCheck))
        return;
    auto& status = CSCheckNetWorkingStatus::shareCSCheckNetWorkingStaus();
    // The check runs first so that netWorkStr is refreshed before it is read. Every value other
    // than "wifi" leads to the question, and an open prompt is not doubled.
    status.checkTheNetWorkingStatus();
    if (status.netWorkStr == "wifi" || m_alert)
        return;
    m_alert = std::make_shared<CSAlertView>(title, message, kit::weakFrom(this), "继续下载", "去开启WIFI");
    m_alert->show();
}

void MobileDataPrompt::close()
{
    if (!m_alert)
        return;
    m_alert->hidden();
    m_alert.reset();
}

// This runs whether or not the prompt is up. Reaching Wi-Fi before the question was ever asked
// also settles it, and close() then finds nothing to hide.
void MobileDataPrompt::checkNetworkStatus()
{
    if (AppSettings::boolValue(SettingsKeys::isCheck))
        return;
    auto& status = CSCheckNetWorkingStatus::shareCSCheckNetWorkingStaus();
    status.checkTheNetWorkingStatus();
    if (status.netWorkStr != "wifi")
        return;
    AppSettings::setBool(SettingsKeys::isCheck, true);
    close();
}

void MobileDataPrompt::clickedButtonAtIndex(CSAlertView&, std::int32_t buttonIndex)
{
    // Button 0 is "继续下载", the first title given to the alert; any other index is taken as the
    // Wi-Fi button and leaves isCheck unset.
    if (buttonIndex == 0) {
        AppSettings::setBool(SettingsKeys::isCheck, true);
        close();
        return;
    }
    // The system's Wi-Fi settings, where the platform has them; the prompt stays either way.
    auto& opener = kit::UrlOpener::shared();
    if (opener.canOpenURL(kWifiSettingsUrl))
        opener.openURL(kWifiSettingsUrl);
}

} // namespace mirel
