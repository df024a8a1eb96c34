/*
 * Shows the agreement document as one tall label inside a vertical scroll view. The text is read
 * and measured first, and the measured height then sizes both the label and the scrollable area.
 */
#include "Main/About/RegisterProtocolViewController.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/Text.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

std::string RegisterProtocolViewController::agreementText()
{
    auto text = kit::readFile(kit::Paths::resources() / "Documents" / "UserProcotol.txt");
    // A file that cannot be read gives an empty text; otherwise the bytes are made valid UTF-8
    // before they reach the label.
    return text ? kit::sanitizeUtf8(*text) : std::string();
}

void RegisterProtocolViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(pageTitle);
    view()->setBackgroundColor(kit::Color::white());
    const double W = screenWidth();
    const double height = screenHeight() - topBarsHeight;

    m_scrollView = std::make_shared<kit::ScrollView>(kit::Rect {15, 0, W - 30, height});
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    view()->addSubview(m_scrollView);

    // A missing document leaves the page empty rather than showing anything made up.
    const kit::Font font = kit::Font::system(15);
    std::string text = agreementText();
    const double textWidth = W - 30;
    // Measured with the label's own font and width; if either differed, the text would be cut off
    // or leave a gap.
    double textHeight = UIUtilTool::calculationTextHeightWithFont(font, text, textWidth);
    m_documentLabel = std::make_shared<kit::Label>(kit::Rect {0, 12, textWidth, textHeight});
    m_documentLabel->setFont(font);
    m_documentLabel->setTextColor(hexColor(0x323232));
    // Zero lifts the line limit, so the text wraps over the full height.
    m_documentLabel->setNumberOfLines(0);
    m_documentLabel->setText(text);
    m_scrollView->addSubview(m_documentLabel);
    // The extra 24 points are the 12 above the label and 12 below it: a text 1000 high scrolls
    // over 1024. The width equals the scroll view's, so nothing scrolls sideways.
    m_scrollView->setContentSize({textWidth, textHeight + 24});
}

} // namespace mirel
