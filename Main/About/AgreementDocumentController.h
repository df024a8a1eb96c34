#pragma once

#include "Kit/Graphics/AttributedString.h"
#include "Main/Screens/BaseViewController.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class Label;
class ScrollView;
} // namespace kit

namespace mirel {

// The title an agreement page puts on the navigation bar itself while it shows (the pages set
// no navigation title). It stands on the bar only between will-appear and will-disappear, so no
// page leaves a label behind on the bar that outlives it.
class AgreementTitle {
public:
    explicit AgreementTitle(const std::string& title);
    void show(kit::ViewController& page);
    void hide();
    const std::shared_ptr<kit::Label>& label() const { return m_label; }

private:
    std::shared_ptr<kit::Label> m_label;
};

// A page that shows one of the app's documents (an RTF file in Resources/Documents), read-only
// and scrolling, under its title. The document's own sizes, weights and colours govern; where it
// says nothing the page's system 15 in #323232 holds. A document the reader refuses shows as
// plain text; a missing one leaves the page empty. A document of a few pages (the app's own) is
// read as the page loads, so it shows at once; a larger one, up to the reader's limit, is read
// and parsed on a worker and shows when it arrives, so the page never stalls the main thread.
class AgreementDocumentController : public BaseViewController {
public:
    // The largest document read on the main thread as the page loads.
    static constexpr std::uintmax_t readInPlaceBytes = 16 * 1024;

    AgreementDocumentController(std::string title, std::string resourceName);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void readUserProcotol();
    // Whether the document has arrived from the worker (shown, or found missing).
    bool documentRead() const { return m_documentRead; }

    const std::string& documentTitle() const { return m_title; }
    const std::shared_ptr<kit::Label>& titleLable() const { return m_titleLable.label(); }
    const std::shared_ptr<kit::ScrollView>& scrollView() const { return m_scrollView; }
    // The document as shown.
    const std::shared_ptr<kit::Label>& documentLabel() const { return m_documentLabel; }

    // The document's text with the page's defaults, or nothing when the file is missing.
    static std::optional<kit::AttributedString> readDocument(const std::filesystem::path& file);
    static std::filesystem::path documentPath(const std::string& resourceName);
    // Tests read the documents from another folder; nothing restores Resources/Documents.
    static void setDocumentsFolderForTesting(std::optional<std::filesystem::path> folder);

private:
    void showDocument(std::optional<kit::AttributedString> text);

    std::string m_title;
    std::string m_resourceName;
    AgreementTitle m_titleLable;
    std::shared_ptr<kit::ScrollView> m_scrollView;
    std::shared_ptr<kit::Label> m_documentLabel;
    bool m_documentRead = false;
};

} // namespace mirel
