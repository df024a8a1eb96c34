#pragma once

#include "Kit/Graphics/Image.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

// The picture keys of a thread's pictures, worked out on the worker pool once per picture (a key
// costs a JPEG encode and a digest, longer than a frame) and kept while the picture lives. Answers
// on the main thread; nothing arrives once the owner is gone.
class DuelPictureKeys {
public:
    using Done = std::function<void(const std::string& key)>;

    DuelPictureKeys();

    // Calls `done` with the key of `picture`: at once when it is known, else once the pool has
    // made it. A picture without a key (none, or one that cannot be encoded) gives the empty text.
    void keyFor(const kit::ImagePtr& picture, Done done);
    // Starts the work for a picture that has just arrived, so a later tap finds the key ready.
    void prepare(const kit::ImagePtr& picture) { keyFor(picture, {}); }
    std::optional<std::string> knownKey(const kit::ImagePtr& picture) const;

private:
    struct Entry {
        std::weak_ptr<kit::Image> image;
        std::optional<std::string> key;
        std::vector<Done> waiting;
    };
    struct Book {
        std::map<const kit::Image*, Entry> entries;
    };
    static void forgetGone(Book& book);

    std::shared_ptr<Book> m_book;
};

} // namespace mirel
