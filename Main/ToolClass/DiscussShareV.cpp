/*
 * Keeps one share sheet for the whole process and reports which of its buttons was pressed. The
 * first singleton() call registers a factory under the nib name, loads the sheet through it and
 * centres it on the screen. A press reaches share(), which turns the sender's tag into a ShareType
 * for the stored handler and then dismisses the sheet. Button states are worked out again before
 * the sheet is presented and on each draw.
 */
#include "Kit/Core/Weak.h"
#include "Main/ToolClass/DiscussShareV.h"

#include "Kit/Services/WeChatApi.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Nib.h"
#include "Main/ToolClass/Common.h"
#include "Main/ToolClass/KXCommon.h"
#include "Main/ToolClass/QQConnect.h"
#include "Main/ToolClass/ShareSheetParts.h"

#include <mutex>

namespace mirel {

namespace {
std::mutex g_discussShareMutex;
std::shared_ptr<DiscussShareV> g_discussSheet;

sharesheet::Outlets discussOutletsOf(const DiscussShareV& sheet)
{
    // The braces fill Outlets by position, so this order must follow its fields. The raw pointers
    // own nothing.
    return {sheet.title().get(), sheet.wechat().get(), sheet.moment().get(), sheet.qq().get(), sheet.qzone().get(),
        sheet.saveButton().get()};
}

// The interface file "DiscussShareV": the sheet and its six subviews, connected to its (weak)
// outlets, every button wired to share:.
void registerDiscussNib()
{
    if (kit::Nib::hasNib(DiscussShareV::nibName))
        return;
    kit::Nib::registerNib(DiscussShareV::nibName, [](const std::any&) {
        auto sheet = std::make_shared<DiscussShareV>();
        // The buttons belong to the sheet, so an action holding a shared pointer to it would keep
        // the sheet alive for good.
        DiscussShareV* raw = sheet.get();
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

DiscussShareV::DiscussShareV(const kit::Rect& frame)
    : kit::View(frame)
{
}

std::shared_ptr<DiscussShareV> DiscussShareV::singleton()
{
    // Held across both the test and the build, so two threads cannot each make a sheet.
    std::lock_guard lock(g_discussShareMutex);
    if (!g_discussSheet) {
        registerDiscussNib();
        auto objects = kit::Nib::loadNamed(nibName);
        // No objects, or a first object of another type, leaves null here; the next call then
        // tries to load again.
        g_discussSheet = objects.empty() ? nullptr : std::dynamic_pointer_cast<DiscussShareV>(objects.front());
        if (g_discussSheet)
            g_discussSheet->setCenter({screenWidth() / 2, screenHeight() / 2});
    }
    return g_discussSheet;
}

void DiscussShareV::resetSingletonForTesting()
{
    std::lock_guard lock(g_discussShareMutex);
    // A superview would still hold the sheet after the reset, so it is detached first.
    if (g_discussSheet && g_discussSheet->superview())
        g_discussSheet->removeFromSuperview();
    g_discussSheet.reset();
}

void DiscussShareV::share(kit::Control& sender)
{
    if (m_handler) {
        // The call runs on a copy, so a handler that replaces m_handler does not destroy itself
        // midway.
        Handler handler = m_handler;
        handler(static_cast<ShareType>(sender.tag()));
    } else {
        KXCommon::showAlertMessage("找不到回调");
    }
    sharesheet::dismiss(*this);
}

void DiscussShareV::awakeFromNib()
{
    sharesheet::layout(discussOutletsOf(*this));
}

void DiscussShareV::showShareView()
{
    refreshButtonStates();
    sharesheet::present(kit::sharedFrom(this));
}

void DiscussShareV::bindTitle(const std::string& title)
{
    // If the label is gone the text is dropped, but a redraw is still requested.
    if (auto label = m_title.lock()) {
        label->setText(title);
        label->setNumberOfLines(0);
    }
    setNeedsDisplay();
}

void DiscussShareV::draw(kit::Canvas&, const kit::Rect&)
{
    refreshButtonStates();
}

void DiscussShareV::refreshButtonStates()
{
    // WeChat's library is asked directly here; the answer is the connector's.
    sharesheet::refresh(discussOutletsOf(*this), kit::WeChatApi::isWXAppInstalled(), QQConnect::sharedInstance().isInstalledQQApp());
}

} // namespace mirel
