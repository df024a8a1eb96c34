/*
 * Keeps one share sheet for the process and turns a tap on one of its buttons into a call of the
 * installed handler with that button's tag. Building, layout, enabled states and window handling
 * are left to the sharesheet helpers, to which the sheet passes its outlets. The handler may be
 * set before or after show(), since share() reads it at the tap.
 */
#include "Main/Share/QVShareV.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Nib.h"
#include "Main/Share/QQConnect.h"
#include "Main/Share/ShareSheet.h"
#include "Main/Share/WeChatConnect.h"
#include "Main/Support/Common.h"
#include "Main/Support/KXCommon.h"

#include <mutex>

namespace mirel {

namespace {
std::mutex g_qvShareMutex;
std::shared_ptr<QVShareV> g_sheet;

} // namespace

std::shared_ptr<QVShareV> QVShareV::singleton()
{
    std::lock_guard lock(g_qvShareMutex);
    // A load that gives null is not remembered, so the next call tries again; callers have to test
    // the result.
    if (!g_sheet)
        g_sheet = sharesheet::load<QVShareV>(nibName);
    return g_sheet;
}

void QVShareV::resetSingletonForTesting()
{
    std::lock_guard lock(g_qvShareMutex);
    if (g_sheet && g_sheet->superview())
        g_sheet->removeFromSuperview();
    g_sheet.reset();
}

void QVShareV::awakeFromNib()
{
    sharesheet::layout(sharesheet::outletsOf(*this));
}

void QVShareV::show()
{
    refreshButtonStates();
    sharesheet::present(kit::sharedFrom(this));
}

void QVShareV::bindTitle(const std::string& title)
{
    if (m_title) {
        m_title->setText(title);
        m_title->setNumberOfLines(0);
    }
    // The redraw requested here ends in draw(), which reads the installed states again.
    setNeedsDisplay();
}

void QVShareV::share(kit::Control& sender)
{
    // The handler runs first, synchronously in the tap, while the sheet still shows.
    if (m_handler) {
        Handler handler = m_handler; // it may install another handler
        handler(sender.tag());
    } else {
        KXCommon::showAlertMessage("找不到回调");
    }
    // Runs after the handler, so a handler that shows this same sheet again would see it taken
    // down here.
    sharesheet::dismiss(*this);
}

void QVShareV::draw(kit::Canvas&, const kit::Rect&)
{
    refreshButtonStates();
}

void QVShareV::refreshButtonStates()
{
    sharesheet::refresh(sharesheet::outletsOf(*this), WeChatConnect::sharedWeChat().isInstalledWechatApp(), QQConnect::sharedInstance().isInstalledQQApp());
}

} // namespace mirel
