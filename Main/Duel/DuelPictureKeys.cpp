/*
 * Computes a picture's file name key on a background queue and remembers it by the picture's
 * address. Requests for a picture whose key is still being computed share one computation, and
 * their callbacks run on the main queue; a known key is answered inside the call itself. The
 * entries have no lock, so calls belong on the main thread.
 */
#include "Main/Duel/DuelPictureKeys.h"

#include "Kit/Core/RunLoop.h"
#include "Main/Store/CollectionModel.h"

namespace mirel {

DuelPictureKeys::DuelPictureKeys()
    : m_book(std::make_shared<Book>())
{
}

void DuelPictureKeys::forgetGone(Book& book)
{
    std::erase_if(book.entries, [](const auto& item) { return item.second.image.expired() && item.second.waiting.empty(); });
}

std::optional<std::string> DuelPictureKeys::knownKey(const kit::ImagePtr& picture) const
{
    if (!picture)
        return std::string();
    auto it = m_book->entries.find(picture.get());
    // An address can be reused after its picture is freed, so the weak reference must still lead
    // to this very picture.
    if (it == m_book->entries.end() || it->second.image.lock() != picture)
        return std::nullopt;
    return it->second.key;
}

void DuelPictureKeys::keyFor(const kit::ImagePtr& picture, Done done)
{
    if (!picture) {
        if (done)
            done({});
        return;
    }
    auto it = m_book->entries.find(picture.get());
    if (it != m_book->entries.end() && it->second.image.lock() != picture)
        m_book->entries.erase(it); // another picture now lives at that address
    Entry& entry = m_book->entries[picture.get()];
    if (entry.key) {
        if (done)
            done(*entry.key);
        return;
    }
    // A fresh entry has an empty weak reference; a live one without a key means the computation is
    // already out.
    const bool started = !entry.image.expired();
    entry.image = picture;
    if (done)
        entry.waiting.push_back(std::move(done));
    if (started)
        return;
    if (m_book->entries.size() > 64)
        forgetGone(*m_book);
    std::weak_ptr<Book> weakBook = m_book;
    // Holding the picture keeps its address from being reused until the answer lands.
    kit::dispatchGlobalAsync(kit::QueuePriority::Default, [weakBook, picture] {
        std::string key = CollectionModel::generateFileNameForImage(picture);
        kit::dispatchMainAsync([weakBook, picture, key = std::move(key)] {
            auto book = weakBook.lock();
            if (!book)
                return;
            auto found = book->entries.find(picture.get());
            if (found == book->entries.end() || found->second.image.lock() != picture)
                return;
            found->second.key = key;
            // The callbacks are moved out first because one may call keyFor again and change the
            // entries.
            auto waiting = std::move(found->second.waiting);
            found->second.waiting.clear();
            for (auto& done : waiting)
                done(key);
        });
    });
}

} // namespace mirel
