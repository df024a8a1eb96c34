#pragma once

#include <string>

namespace kit {

// The device's advertising identifier: a random UUID made the first time it is asked for and
// kept in the app's home (Library/advertising_identifier, mode 0600), so it stays the same
// across launches of the same home. It identifies the device to the server: never log it.
class AdvertisingIdentifier {
public:
    // The identifier in upper-case 8-4-4-4-12 form. A missing or damaged file gets a new one.
    // When the home cannot be written, the identifier made is still answered and kept for the
    // rest of the process.
    static std::string identifier();
    static std::string filePath();
};

} // namespace kit
