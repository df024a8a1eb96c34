#include "Main/About/AboutUsViewController.h"

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Support/Common.h"

namespace mirel {

void AboutUsViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("关于我们");
    view()->setBackgroundColor(hexColor(0xF5F5F5));
    const double W = screenWidth();

    auto header = std::make_shared<kit::View>(kit::Rect {0, 0, W, 222});
    view()->addSubview(header);

    auto icon = std::make_shared<kit::ImageView>(kit::Rect {(W - 88) / 2, 64, 88, 88});
    icon->setImage(kit::Image::named("icon_about.png"));
    header->addSubview(icon);

    auto makeLabel = [&](const std::string& text, double top) {
        auto label = std::make_shared<kit::Label>(kit::Rect {0, top, W, 15});
        label->setText(text);
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setFont(kit::Font::system(15));
        label->setTextColor(hexColor(0x646464));
        header->addSubview(label);
        return label;
    };
    auto name = makeLabel("Mirelka", icon->bottom() + 14);
    m_versionLabel = makeLabel("V" + AppConfig::shared().appVersion, name->bottom() + 10);
}

} // namespace mirel
