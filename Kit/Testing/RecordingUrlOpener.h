#pragma once

#include "Kit/Device/UrlOpener.h"

#include <set>
#include <string>

namespace kit {

// A URL opener for tests: it opens nothing, answers YES for the schemes it was told to, and
// keeps every URL it was given (openedURLs).
class RecordingUrlOpener : public UrlOpener {
public:
    explicit RecordingUrlOpener(std::set<std::string> openableSchemes = {"http", "https"});

    bool canOpenURL(const std::string& url) override;

protected:
    bool launch(const std::string& url) override;

private:
    std::set<std::string> m_schemes;
};

} // namespace kit
