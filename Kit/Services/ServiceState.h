#pragma once

#include <functional>
#include <string>

namespace kit {

// The outside libraries' own small memory on this device (the push token, the feedback user's
// identifier): one JSON file, Library/service_state.json, mode 0600, apart from the app's
// settings as a real library keeps its data apart.
class ServiceState {
public:
    // The value kept under key; made with `make` and kept when there is none yet. When the file
    // cannot be written the made value is still answered and kept for the rest of the process,
    // so the value is at least stable while the app runs.
    static std::string stableValue(const std::string& key, const std::function<std::string()>& make);
    static std::string filePath();
};

} // namespace kit
