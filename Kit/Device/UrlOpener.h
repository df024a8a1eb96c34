#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

// Opens URLs outside the app. On the desktop only web addresses (http and https) can be
// opened: they go to the desktop's browser through xdg-open, the URL passed as one argument
// and never through a shell. Every other scheme (the phone's settings pages, other apps) cannot
// be opened here. Tests replace the shared opener with one that records and answers as told.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    static UrlOpener& shared();
    // Replaces the shared opener; an empty pointer restores the desktop one.
    static void setShared(std::shared_ptr<UrlOpener> opener);

    virtual bool canOpenURL(const std::string& url);
    // Records the URL, then opens it when it can; answers whether it was opened.
    bool openURL(const std::string& url);

    // The URLs given to openURL, in order.
    std::vector<std::string> openedURLs() const;

    // A URL the desktop would hand to its browser: http or https, well formed, no blanks or
    // control characters, of a sane length.
    static bool isWebURL(const std::string& url);

protected:
    // Hands the URL over; the desktop opener runs xdg-open when a display is there.
    virtual bool launch(const std::string& url);

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

} // namespace kit
