#pragma once

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Nib.h"
#include "Kit/UI/Views/View.h"
#include "Main/Support/Common.h"

#include <functional>
#include <memory>
#include <vector>

namespace mirel::sharesheet {

// What the two share sheets have in common: the interface file's contents, the layout of the
// title and the five buttons, the buttons' enabled states and the way a sheet sits on the shared
// pop-up window. QVShareV and DiscussShareV differ only in how they hand over a tap.

struct Outlets {
    kit::Label* title = nullptr;
    kit::Button* wechat = nullptr;
    kit::Button* moment = nullptr;
    kit::Button* qq = nullptr;
    kit::Button* qzone = nullptr;
    kit::Button* save = nullptr;
};

struct Subviews {
    std::shared_ptr<kit::Label> title;
    std::shared_ptr<kit::Button> wechat, moment, qq, qzone, save;
};

// The interface file's contents for a sheet: its size and white background, the title line and
// the five buttons with their pictures and titles, every button wired to `tapped`.
Subviews build(kit::View& sheet, const std::function<void(kit::Control&)>& tapped);

// Positions, fonts, colours, tags and disabled pictures, for the screen's width.
void layout(const Outlets& outlets);

// The WeChat buttons enabled exactly when WeChat is installed, the QQ ones exactly when QQ is.
void refresh(const Outlets& outlets, bool weChatInstalled, bool qqInstalled);

// Puts the sheet on the shared pop-up window and shows the window. However the sheet goes
// (a button, a tap on the dimmed area or on the sheet's background), it leaves the window, so
// nothing else shown there later finds it underneath.
void present(const std::shared_ptr<kit::View>& sheet);
// Takes the sheet out of the window and hides the window.
void dismiss(kit::View& sheet);

// A sheet's outlets, for layout and refresh.
template <class Sheet>
Outlets outletsOf(const Sheet& sheet)
{
    return {sheet.title().get(), sheet.wechat().get(), sheet.moment().get(), sheet.qq().get(), sheet.qzone().get(),
        sheet.saveButton().get()};
}

// Loads a sheet from its interface file (registered on first use: the sheet and its six
// subviews connected to its outlets, every button wired to share:), centred on the screen.
template <class Sheet>
std::shared_ptr<Sheet> load(const char* nibName)
{
    if (!kit::Nib::hasNib(nibName)) {
        kit::Nib::registerNib(nibName, [](const std::any&) {
            auto sheet = std::make_shared<Sheet>();
            Sheet* raw = sheet.get();
            Subviews views = build(*sheet, [raw](kit::Control& sender) { raw->share(sender); });
            sheet->setTitle(views.title);
            sheet->setWechat(views.wechat);
            sheet->setMoment(views.moment);
            sheet->setQq(views.qq);
            sheet->setQzone(views.qzone);
            sheet->setSaveButton(views.save);
            return std::vector<std::shared_ptr<kit::View>> {sheet};
        });
    }
    auto objects = kit::Nib::loadNamed(nibName);
    auto sheet = objects.empty() ? nullptr : std::dynamic_pointer_cast<Sheet>(objects.front());
    if (sheet)
        sheet->setCenter({screenWidth() / 2, screenHeight() / 2});
    return sheet;
}

} // namespace mirel::sharesheet
