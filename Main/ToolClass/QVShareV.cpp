/*
 * Keeps a second process-wide share sheet, built from its own nib name and guarded by its own
 * mutex. singleton() creates it on demand, show() brings the button states up to date and presents
 * it, and a press ends in share(). The handler gets the sender's tag as it is, without a
 * conversion to an enum here. A handler should be set before the sheet is shown, since a press
 * without one only raises an alert and closes the sheet.
 */
#include "Kit/Core/Weak.h"
#include "Main/ToolClass/QVShareV.h"

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Nib.h"
#include "Main/ToolClass/Common.h"
#include "Main/ToolClass/KXCommon.h"
#include "Main/ToolClass/QQConnect.h"
#include "Main/ToolClass/ShareSheetParts.h"
#include "Main/ToolClass/WeChatConnect.h"

#include <mutex>

namespace mirel {

namespace {
std::mutex g_qvShareMutex;
std::shared_ptr<QVShareV> g_sheet;

sharesheet::Outlets outletsOf(const QVShareV& sheet)
{
    // Filled by position, so the order must match the fields of Outlets.
    return {sheet.title().get(), sheet.wechat().get(), sheet.moment().get(), sheet.qq().get(), sheet.qzone().get(),
        sheet.saveButton().get()};
}

// The interface file "ShareV": the sheet and its six subviews, connected to its outlets, every
// button wired to share:.
void registerNib()
{
    if (kit::Nib::hasNib(QVShareV::nibName))
        return;
    kit::Nib::registerNib(QVShareV::nibName, [](const std::any&) {
        auto sheet = std::make_shared<QVShareV>();
        // A raw pointer avoids a cycle from the sheet through its buttons' actions back to itself.
        QVShareV* raw = sheet.get();
        sharesheet::Parts parts = sharesheet::build(*sheet, [raw](kit::Control& sender) { raw->share(sender); });
        sheet->setTitle(parts.title);
        sheet->setWechat(parts.wechat);
        sheet->setMoment(parts.moment);
        sheet->setQq(parts.qq);
        sheet->setQzone(parts.qzone);
        sheet->setSaveButton(parts.save);
        return std::vector<std::shared_ptr<kit::View>> {sheet};
    });
}
} // namespace

std::shared_ptr<QVShareV> QVShareV::singleton()
{
    // Covers the test, the load and the assignment, so concurrent first calls end up with the same
    // sheet.
    std::lock_guard lock(g_qvShareMutex);
    if (!g_sheet) {
        registerNib();
        auto objects = kit::Nib::loadNamed(nibName);
        // The cast gives null for an object of another type; a null result is not final, as the
        // next call loads again.
        g_sheet = objects.empty() ? nullptr : std::dynamic_pointer_cast<QVShareV>(objects.front());
        if (g_sheet)
            g_sheet->setCenter({screenWidth() / 2, screenHeight() / 2});
    }
    return g_sheet;
}

void QVShareV::resetSingletonForTesting()
{
    std::lock_guard lock(g_qvShareMutex);
    // Detached first, because a sheet on display would outlive the reset through its superview.
    if (g_sheet && g_sheet->superview())
        g_sheet->removeFromSuperview();
    g_sheet.reset();
}

void QVShareV::awakeFromNib()
{
    sharesheet::layout(outletsOf(*this));
}

void QVShareV::show()
{
    // Done before presenting, so the sheet appears with current states instead of waiting for its
    // first draw.
    refreshButtonStates();
    sharesheet::present(kit::sharedFrom(this));
}

void QVShareV::bindTitle(const std::string& title)
{
    if (m_title) {
        m_title->setText(title);
        m_title->setNumberOfLines(0);
    }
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
    // Reached with or without a handler, so every press closes the sheet.
    sharesheet::dismiss(*this);
}

void QVShareV::draw(kit::Canvas&, const kit::Rect&)
{
    // Asks again on each draw whether the apps are installed; the redraw requested by bindTitle()
    // therefore refreshes the buttons too.
    refreshButtonStates();
}

void QVShareV::refreshButtonStates()
{
    sharesheet::refresh(outletsOf(*this), WeChatConnect::sharedWeChat().isInstalledWechatApp(), QQConnect::sharedInstance().isInstalledQQApp());
}

} // namespace mirel
