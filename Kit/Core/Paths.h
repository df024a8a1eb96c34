#pragma once

#include <filesystem>
#include <string>

namespace kit {

// The app's home folder and the well-known folders in it. The home comes from --home,
// MIREL_HOME, or $XDG_DATA_HOME/mirel (~/.local/share/mirel); tests point it at a temporary folder.
class Paths {
public:
    static void setHome(const std::filesystem::path& home);
    static std::filesystem::path home();
    // The home's path, without making the folder.
    static std::filesystem::path homePath();
    static std::filesystem::path documents();    // home/Documents
    static std::filesystem::path library();      // home/Library
    static std::filesystem::path preferences();  // home/Library/Preferences
    static std::filesystem::path caches();       // home/Library/Caches
    static std::filesystem::path photoLibrary(); // home/PhotoLibrary
    static std::filesystem::path outbox();       // home/Outbox
    // The source tree's Resources/ folder (set by the build; MIREL_RESOURCES overrides it).
    static std::filesystem::path resources();

    static std::filesystem::path defaultHome();
};

} // namespace kit
