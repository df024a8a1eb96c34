/*
 * Judges a URL by its parsed scheme alone, refusing one that does not parse, and reports every
 * launch as successful without starting anything.
 */
#include "Kit/Testing/RecordingUrlOpener.h"

#include "Kit/Core/ParsedUrl.h"

namespace kit {

RecordingUrlOpener::RecordingUrlOpener(std::set<std::string> openableSchemes)
    : m_schemes(std::move(openableSchemes))
{
}

bool RecordingUrlOpener::canOpenURL(const std::string& url)
{
    auto parts = ParsedUrl::parse(url);
    return parts && m_schemes.contains(parts->scheme);
}

bool RecordingUrlOpener::launch(const std::string&)
{
    return true;
}

} // namespace kit
