/*
 * Runs one shared share sheet, loaded from its interface file on first use and kept for later
 * calls. A caller sets the handler and title, then calls showShareView; a button tap comes back
 * through share, which runs the handler and dismisses the sheet.
 */
#include "Main/Share/DiscussShareV.h"

#include "Kit/Core/Weak.h"
#include "Kit/Services/WeChatApi.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Nib.h"
#include "Main/Share/QQConnect.h"
#include "Main/Share/ShareSheet.h"
#include "Main/Support/Common.h"
#include "Main/Support/KXCommon.h"

#include <mutex>

namespace mirel {

namespace {
std::mutex g_discussShareMutex;
std::shared_ptr<DiscussShareV> g_discussSheet;

} // namespace

DiscussShareV::DiscussShareV(const kit::Rect& frame)
    : kit::View(frame)
{
}

std::shared_ptr<DiscussShareV> DiscussShareV::singleton()
{
    // Held during the load too, so two threads cannot each make a sheet; loading must not call
    // singleton() again, as std::mutex is not recursive.
    std::lock_guard lock(g_discussShareMutex);
    if (!g_discussSheet)
        g_discussSheet = sharesheet::load<DiscussShareV>(nibName);
    return g_discussSheet;
}

void DiscussShareV::resetSingletonForTesting()
{
    std::lock_guard lock(g_discussShareMutex);
    // Taken out of its parent first, since the view tree would otherwise keep the old sheet alive
    // after the reset.
    if (g_discussSheet && g_discussSheet->superview())
        g_discussSheet->removeFromSuperview();
    g_discussSheet.reset();
}

void DiscussShareV::share(kit::Control& sender)
{
    if (m_handler) {
        // Called through a copy, so the handler may call setHandler while it runs without
        // destroying itself.
        Handler handler = m_handler;
        handler(static_cast<ShareType>(sender.tag()));
    } else {
        KXCommon::showAlertMessage("找不到回调");
    }
    sharesheet::dismiss(*this);
}

void DiscussShareV::awakeFromNib()
{
    sharesheet::layout(sharesheet::outletsOf(*this));
}

void DiscussShareV::showShareView()
{
    refreshButtonStates();
    sharesheet::present(kit::sharedFrom(this));
}

void DiscussShareV::bindTitle(const std::string& title)
{
    if (auto label = m_title.lock()) {
        label->setText(title);
        label->setNumberOfLines(0);
    }
    setNeedsDisplay();
}

// Paints nothing; it only brings the buttons up to date, so the redraw bindTitle asks for
// refreshes them as well.
void DiscussShareV::draw(kit::Canvas&, const kit::Rect&)
{
    refreshButtonStates();
}

void DiscussShareV::refreshButtonStates()
{
    // WeChat's library is asked directly here; the answer is the connector's.
    sharesheet::refresh(sharesheet::outletsOf(*this), kit::WeChatApi::isWXAppInstalled(), QQConnect::sharedInstance().isInstalledQQApp());
}

} // namespace mirel
