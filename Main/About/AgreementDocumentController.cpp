/*
 * Reads an RTF document by name and shows it as one tall label inside a scroll view, with the page
 * title placed on the navigation bar. Loading builds the views and then starts the read: small
 * files are read at once, larger ones on a background queue, and both ways end in showDocument on
 * the main thread. The title follows appearance instead of loading, attached when the page is
 * about to appear and taken off when it is about to disappear.
 */
#include "Main/About/AgreementDocumentController.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/RichTextReader.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Support/Common.h"

#include <cmath>

namespace mirel {

namespace {
// Shared by all pages of this kind; while it is empty, the documents come from the app's
// resources.
std::optional<std::filesystem::path> g_agreementFolderForTesting;

// Matches the font and colour viewDidLoad gives the label, so change both together.
kit::TextAttributes documentDefaults()
{
    kit::TextAttributes a;
    a.font = systemFont(15);
    a.foregroundColor = hexColor(0x323232);
    return a;
}
} // namespace

AgreementTitle::AgreementTitle(const std::string& title)
{
    const double W = screenWidth();
    m_label = std::make_shared<kit::Label>(kit::Rect {0, 12, W - 128, 20});
    m_label->setFont(kit::Font::boldSystem(17));
    m_label->setTextColor(kit::Color::white());
    m_label->setTextAlignment(kit::TextAlignment::Center);
    m_label->setText(title);
    // Moves the label from 0 to 64; with its width of W - 128 that leaves 64 points on both sides,
    // so it is centred on the bar. At a width of 320 it spans 64 to 256.
    m_label->setLeft(64);
}

void AgreementTitle::show(kit::ViewController& page)
{
    if (auto* nav = page.navigationController()) {
        if (m_label->superview() != &nav->navigationBar())
            nav->navigationBar().addSubview(m_label);
    }
    // Needed on each show, because hide() leaves the label hidden as well as detached.
    m_label->setHidden(false);
}

void AgreementTitle::hide()
{
    m_label->setHidden(true);
    // The bar is shared with the other pages of the navigation controller, so a label left on it
    // would stay there over their content. The member keeps the label alive for the next show().
    m_label->removeFromSuperview();
}

// The title label is built from the member because the parameter has already been moved from. This
// relies on m_title being declared before m_titleLable, as members are initialised in declaration
// order.
AgreementDocumentController::AgreementDocumentController(std::string title, std::string resourceName)
    : m_title(std::move(title))
    , m_resourceName(std::move(resourceName))
    , m_titleLable(m_title)
{
}

void AgreementDocumentController::setDocumentsFolderForTesting(std::optional<std::filesystem::path> folder)
{
    g_agreementFolderForTesting = std::move(folder);
}

std::filesystem::path AgreementDocumentController::documentPath(const std::string& resourceName)
{
    auto folder = g_agreementFolderForTesting ? *g_agreementFolderForTesting : kit::Paths::resources() / "Documents";
    return folder / (resourceName + ".rtf");
}

std::optional<kit::AttributedString> AgreementDocumentController::readDocument(const std::filesystem::path& file)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    // The size is tested before reading, so an oversized file is never loaded into memory. The
    // error code form reports a missing file here instead of throwing.
    if (ec || size > kit::RichTextReader::maxInputBytes)
        return std::nullopt;
    auto data = kit::readFile(file);
    if (!data)
        return std::nullopt;
    return kit::RichTextReader::readOrPlainText(*data, documentDefaults());
}

void AgreementDocumentController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::white());
    const double W = screenWidth();
    m_scrollView = std::make_shared<kit::ScrollView>(kit::Rect {15, 0, W - 30, screenHeight() - topBarsHeight});
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    view()->addSubview(m_scrollView);
    m_documentLabel = std::make_shared<kit::Label>(kit::Rect {0, 0, W - 30, 0});
    m_documentLabel->setFont(systemFont(15));
    m_documentLabel->setTextColor(hexColor(0x323232));
    m_documentLabel->setNumberOfLines(0);
    m_scrollView->addSubview(m_documentLabel);
    // Has to come last: a small file is shown before this call returns, and showDocument uses both
    // views.
    readUserProcotol();
}

void AgreementDocumentController::readUserProcotol()
{
    auto file = documentPath(m_resourceName);
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // A failed size query also goes this way: readDocument then gives nothing and the page is
    // shown empty, without a trip to the background.
    if (ec || size <= readInPlaceBytes) {
        showDocument(readDocument(file));
        return;
    }
    // The background work uses only its own copy of the path and a weakly bound callback, so a
    // slow read does not keep a closed page alive. The result goes back to the main queue because
    // showDocument changes views.
    kit::dispatchGlobalAsync(kit::QueuePriority::High,
        [file = std::move(file), done = kit::bindWeak(this, &AgreementDocumentController::showDocument)]() mutable {
            auto text = readDocument(file);
            kit::dispatchMainAsync([done = std::move(done), text = std::move(text)]() mutable { done(std::move(text)); });
        });
}

void AgreementDocumentController::showDocument(std::optional<kit::AttributedString> text)
{
    // Set even when there is no text: it means the attempt is over, not that it succeeded.
    m_documentRead = true;
    const double width = m_scrollView->bounds().width();
    // The text keeps the inset a text view gives its text: 8 points above and below.
    constexpr double inset = 8;
    // Measured before the text is moved into the label below. Rounding up keeps a fraction from
    // cutting the last line: 100.2 becomes 101, and the content height 101 + 16 = 117.
    double height = text ? std::ceil(kit::TextLayout::measure(*text, width).height) : 0;
    m_documentLabel->setFrame({0, inset, width, height});
    m_documentLabel->setAttributedText(text ? std::optional<kit::AttributedString>(std::move(*text)) : std::nullopt);
    m_scrollView->setContentSize({width, height + 2 * inset});
}

void AgreementDocumentController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    m_titleLable.show(*this);
}

// Also runs when another page is pushed on top; coming back goes through viewWillAppear, which
// attaches the title again.
void AgreementDocumentController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    m_titleLable.hide();
}

} // namespace mirel
