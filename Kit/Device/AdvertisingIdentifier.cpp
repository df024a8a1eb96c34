#include "Kit/Device/AdvertisingIdentifier.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/Uuid.h"

#include <cctype>
#include <map>
#include <mutex>

namespace kit {

namespace fs = std::filesystem;

namespace {
std::mutex g_mutex;
// Identifiers that could not be kept on disk, by file.
std::map<std::string, std::string> g_unsaved;
} // namespace

std::string AdvertisingIdentifier::filePath()
{
    return (Paths::library() / "advertising_identifier").string();
}

std::string AdvertisingIdentifier::identifier()
{
    std::lock_guard lock(g_mutex);
    std::string path = filePath();
    if (auto text = readFile(path)) {
        std::string stored = trimWhitespace(*text);
        if (isUuid(stored)) {
            for (char& c : stored)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return stored;
        }
    }
    if (auto it = g_unsaved.find(path); it != g_unsaved.end())
        return it->second;
    std::string made = makeUuid();
    if (!writeFileAtomically(path, made + "\n", fs::perms::owner_read | fs::perms::owner_write))
        g_unsaved[path] = made;
    return made;
}

} // namespace kit
