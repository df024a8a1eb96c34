/*
 * Keeps a process-wide table of builder functions by name and runs one on request, waking the
 * objects it returns only after the whole list is built.
 */
#include "Kit/UI/Views/Nib.h"

#include "Kit/UI/Views/View.h"

#include <cstdio>
#include <map>

namespace kit {

namespace {
std::map<std::string, Nib::Builder>& registry()
{
    // Created on first use, so registering during static initialisation works too.
    static std::map<std::string, Nib::Builder> nibs;
    return nibs;
}
} // namespace

void Nib::registerNib(const std::string& name, Builder builder) { registry()[name] = std::move(builder); }

bool Nib::hasNib(const std::string& name) { return registry().contains(name); }

std::vector<std::shared_ptr<View>> Nib::loadNamed(const std::string& name, const std::any& owner)
{
    auto it = registry().find(name);
    if (it == registry().end() || !it->second) {
        std::fprintf(stderr, "kit: no interface file named \"%s\"\n", name.c_str());
        return {};
    }
    auto builder = it->second; // the builder may register further nibs
    std::vector<std::shared_ptr<View>> objects = builder(owner);
    // Nulls go first, since the loop below dereferences every entry.
    std::erase(objects, nullptr);
    for (auto& object : objects)
        object->awakeFromNib();
    return objects;
}

} // namespace kit
