#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class View;

// Interface files by name. The app's few "interface files" are built in code: each name is
// registered with a function that makes its top-level objects (and may connect outlets to the
// owner it is handed). Loading calls awakeFromNib on every top-level object once all of them
// exist, as loading a real interface file would.
class Nib {
public:
    using Builder = std::function<std::vector<std::shared_ptr<View>>(const std::any& owner)>;

    static void registerNib(const std::string& name, Builder builder);
    static bool hasNib(const std::string& name);
    // The top-level objects, in order; none (and a message on stderr) for an unknown name.
    static std::vector<std::shared_ptr<View>> loadNamed(const std::string& name, const std::any& owner = {});
    // The last top-level object, as several screens take their cell.
    template <class T>
    static std::shared_ptr<T> loadLast(const std::string& name, const std::any& owner = {})
    {
        auto objects = loadNamed(name, owner);
        return objects.empty() ? nullptr : std::dynamic_pointer_cast<T>(objects.back());
    }
    // The first top-level object of type T, as tables and collections take their cell.
    template <class T>
    static std::shared_ptr<T> loadFirst(const std::string& name, const std::any& owner = {})
    {
        for (auto& object : loadNamed(name, owner))
            if (auto found = std::dynamic_pointer_cast<T>(object))
                return found;
        return nullptr;
    }
};

} // namespace kit
