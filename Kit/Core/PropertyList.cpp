/*
 * Converts between string arrays and property lists through libplist, reporting failures as error
 * texts. The file reader checks the size, loads the bytes and leaves the checks on content to the
 * in-memory parser, adding the path to its errors. The writer builds a tree, turns it into XML and
 * passes a copy of the bytes to the atomic file write.
 */
#include "Kit/Core/PropertyList.h"

#include "Kit/Core/Files.h"

#include <plist/plist.h>

#include <memory>
#include <system_error>

namespace kit {

namespace {
struct PlistFree {
    // Freeing a node frees its children too, so only the root is held by this pointer.
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;
} // namespace

std::expected<std::vector<std::string>, std::string> readStringArrayPropertyList(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return std::unexpected("cannot read " + path.string() + ": " + ec.message());
    // Checked before loading, so an oversized file never fills memory; the parser checks again the
    // bytes actually read.
    if (size > propertyListSizeLimit)
        return std::unexpected(path.string() + " is larger than a property list may be");
    auto bytes = readFile(path);
    if (!bytes)
        return std::unexpected("cannot read " + path.string());
    auto texts = parseStringArrayPropertyList(*bytes);
    if (!texts)
        return std::unexpected(path.string() + ": " + texts.error());
    return texts;
}

std::expected<std::vector<std::string>, std::string> parseStringArrayPropertyList(std::string_view bytes)
{
    if (bytes.empty())
        return std::unexpected("an empty property list");
    if (bytes.size() > propertyListSizeLimit)
        return std::unexpected("a property list larger than allowed");
    plist_t raw = nullptr;
    // The size limit above keeps the cast to 32 bits lossless. Failure shows as a null root, not
    // through the return value.
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    PlistPtr root(raw);
    if (!root)
        return std::unexpected("not a property list");
    if (plist_get_node_type(root.get()) != PLIST_ARRAY)
        return std::unexpected("a property list that does not hold an array");
    std::vector<std::string> texts;
    const uint32_t count = plist_array_get_size(root.get());
    texts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The item is borrowed from the root and must not be freed on its own.
        plist_t item = plist_array_get_item(root.get(), i);
        if (!item || plist_get_node_type(item) != PLIST_STRING)
            return std::unexpected("a property list with something other than a text at " + std::to_string(i));
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(item, &length);
        // The text pointer belongs to the node, so it is copied here, before the root is freed on
        // return.
        texts.emplace_back(text ? text : "", text ? length : 0);
    }
    return texts;
}

std::expected<void, std::string> writeStringArrayPropertyList(const std::filesystem::path& path, const std::vector<std::string>& texts)
{
    PlistPtr root(plist_new_array());
    for (const std::string& text : texts) {
        // libplist keeps texts NUL-terminated: a text with a NUL in it could not come back whole.
        if (text.find('\0') != std::string::npos)
            return std::unexpected("a text holds a NUL character");
        // The array takes ownership of the new node, so an early return from this loop frees
        // everything added so far and leaves the target file untouched.
        plist_array_append_item(root.get(), plist_new_string(text.c_str()));
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml)
        return std::unexpected("the property list could not be written out");
    // Copied so that libplist's buffer can be released with its own call before the file write,
    // whatever that write returns.
    std::string bytes(xml, length);
    plist_to_xml_free(xml);
    return writeFileAtomically(path, bytes);
}

} // namespace kit
