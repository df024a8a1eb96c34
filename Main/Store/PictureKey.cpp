#include "Main/Store/PictureKey.h"

#include "Kit/Core/Check.h"
#include "Kit/Core/Digest.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/FirstFrameJpeg.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace mirel {

std::string PictureKey::shareText(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 9 / 4 + 10);
    text.push_back('<');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
        if (i % 4 == 3 && i + 1 < bytes.size())
            text.push_back(' ');
    }
    text += ">_share";
    return text;
}

namespace {
std::atomic<long> g_keysMade {0};
std::atomic<long> g_keysMadeOnMain {0};

// Who waits for a key being worked out: the callers holding a PictureKey::Wait. When the last
// lets go the work is told to stop (holders may let go on any thread).
struct KeyInterest {
    std::atomic<int> holders {0};
    std::atomic<bool> abandoned {false};
};

PictureKey::Wait holdInterest(const std::shared_ptr<KeyInterest>& interest)
{
    if (interest->holders.fetch_add(1) == 0)
        interest->abandoned = false;
    return PictureKey::Wait(interest.get(), [interest](const void*) {
        if (interest->holders.fetch_sub(1) == 1)
            interest->abandoned = true;
    });
}

// Keys of pictures (decoded, or files' bytes) still alive, by the thing keyed and ending; a
// key is worked out once even when several callers ask before it is ready.
struct PictureKeyMemo {
    struct Entry {
        std::weak_ptr<const void> picture;
        std::string key;
        bool ready = false;
        // Each caller's `done`, called only while the caller holds its Wait.
        std::vector<std::pair<std::weak_ptr<const void>, std::function<void(const std::string&)>>> waiting;
        std::shared_ptr<KeyInterest> interest = std::make_shared<KeyInterest>();
    };
    std::map<std::tuple<const void*, std::string>, Entry> entries;

    // Forgets pictures that are gone, so the memo stays as small as the pictures alive.
    void prune()
    {
        std::erase_if(entries, [](const auto& item) { return item.second.ready && item.second.picture.expired(); });
    }
};

PictureKeyMemo& pictureKeyMemo()
{
    static PictureKeyMemo memo; // main thread only
    return memo;
}
} // namespace

namespace {

template <typename Keyed>
std::optional<std::string> knownKeyOf(const std::shared_ptr<Keyed>& keyed, std::string_view ending)
{
    auto& memo = pictureKeyMemo();
    auto it = memo.entries.find(std::make_tuple(static_cast<const void*>(keyed.get()), std::string(ending)));
    if (!keyed || it == memo.entries.end() || !it->second.ready || it->second.picture.lock() != keyed)
        return std::nullopt;
    return it->second.key;
}

// Keys are worked out on at most all the pool's workers but one: a camera photo's takes seconds,
// and cells' decodes must always find a worker.
kit::WorkerLane& keyLane()
{
    static kit::WorkerLane lane(kit::QueuePriority::Default);
    return lane;
}

// Makes a key: the key, or nothing when it stopped because nobody waited any more.
using KeyWork = std::function<std::optional<std::string>(const std::function<bool()>& abandoned)>;

// `work` on the key lane for the memo's entry `id`, holding what it keys until it is done. Work
// that stopped for nobody is started again for a caller who asked meanwhile, else forgotten,
// so a later ask starts afresh; nothing is kept of it.
void startKeyWork(std::shared_ptr<const void> held, std::tuple<const void*, std::string> id, KeyWork work,
    std::shared_ptr<KeyInterest> interest)
{
    keyLane().dispatch([held = std::move(held), id = std::move(id), work = std::move(work), interest = std::move(interest)]() mutable {
        std::optional<std::string> key = work([&interest] { return interest->abandoned.load(); });
        kit::dispatchMainAsync([held, id, work, interest, key = std::move(key)] {
            auto& memo = pictureKeyMemo();
            auto it = memo.entries.find(id);
            if (it == memo.entries.end() || it->second.picture.lock() != held)
                return;
            if (!key) {
                if (interest->holders.load() > 0) {
                    interest->abandoned = false;
                    startKeyWork(held, id, work, interest);
                } else {
                    memo.entries.erase(it);
                }
                return;
            }
            it->second.key = *key;
            it->second.ready = true;
            auto waiting = std::move(it->second.waiting);
            it->second.waiting.clear();
            for (auto& [wait, callback] : waiting)
                if (!wait.expired())
                    callback(*key);
        });
    });
}

template <typename Keyed>
PictureKey::Wait makeKeyAsync(const std::shared_ptr<Keyed>& keyed, std::string_view ending, KeyWork work,
    std::function<void(const std::string& key)> done)
{
    if (!keyed) {
        if (done)
            kit::dispatchMainAsync([done = std::move(done)] { done({}); });
        return nullptr;
    }
    auto& memo = pictureKeyMemo();
    auto id = std::make_tuple(static_cast<const void*>(keyed.get()), std::string(ending));
    auto it = memo.entries.find(id);
    if (it != memo.entries.end() && it->second.picture.lock() != keyed) {
        // A picture that is gone, whose memory a new one took. (A key being worked out holds
        // its picture, so only finished entries can be stale.)
        memo.entries.erase(it);
        it = memo.entries.end();
    }
    if (it != memo.entries.end()) {
        if (it->second.ready) {
            if (done)
                kit::dispatchMainAsync([done = std::move(done), key = it->second.key] { done(key); });
            return nullptr;
        }
        PictureKey::Wait wait = holdInterest(it->second.interest);
        if (done)
            it->second.waiting.emplace_back(wait, std::move(done));
        return wait;
    }
    memo.prune();
    auto& entry = memo.entries[id];
    entry.picture = keyed;
    PictureKey::Wait wait = holdInterest(entry.interest);
    if (done)
        entry.waiting.emplace_back(wait, std::move(done));
    startKeyWork(keyed, id, std::move(work), entry.interest);
    return wait;
}

} // namespace

std::optional<std::string> PictureKey::knownKey(const kit::ImagePtr& image, std::string_view ending)
{
    return knownKeyOf(image, ending);
}

std::optional<std::string> PictureKey::knownKey(const kit::PictureFile& file, std::string_view ending)
{
    return knownKeyOf(file.bytes, ending);
}

long PictureKey::madeCount() { return g_keysMade.load(); }
long PictureKey::madeOnMainThreadCount() { return g_keysMadeOnMain.load(); }

void PictureKey::dispatchKeyWork(kit::Task work)
{
    keyLane().dispatch(std::move(work));
}

PictureKey::Wait PictureKey::makeAsync(const kit::ImagePtr& image, std::string_view ending, std::function<void(const std::string& key)> done)
{
    // A decoded picture's key costs one encode of a frame within a decode's limits: it runs on.
    return makeKeyAsync(image, ending, [image, ending = std::string(ending)](const std::function<bool()>&) { return make(image, ending); },
        std::move(done));
}

PictureKey::Wait PictureKey::makeAsync(const kit::PictureFile& file, std::string_view ending, std::function<void(const std::string& key)> done)
{
    return makeKeyAsync(file.empty() ? nullptr : file.bytes, ending,
        [file, ending = std::string(ending)](const std::function<bool()>& abandoned) { return makeUnless(file, ending, abandoned); },
        std::move(done));
}

namespace {
// Keys of files by their content: a file read again from the disk store is new bytes in memory
// but the same picture, and its key (a decode and an encode) is not worked out again. Bounded:
// past the bound the oldest half is forgotten.
struct FileKeyMemo {
    std::mutex mutex;
    std::map<std::string, std::pair<std::uint64_t, std::string>> keys; // digest and ending -> (age, key)
    std::uint64_t age = 0;
    static constexpr std::size_t kMax = 1024;
};
FileKeyMemo& fileKeyMemo()
{
    static FileKeyMemo memo;
    return memo;
}
} // namespace

std::string PictureKey::make(const kit::PictureFile& file, std::string_view ending)
{
    return makeUnless(file, ending, {}).value_or("");
}

std::optional<std::string> PictureKey::makeUnless(const kit::PictureFile& file, std::string_view ending, const std::function<bool()>& abandoned)
{
    if (file.empty())
        return std::string();
    kit::Md5 content;
    content.update(file.data());
    const std::string id = content.hex(false) + std::string(ending);
    auto& memo = fileKeyMemo();
    {
        std::scoped_lock lock(memo.mutex);
        if (auto it = memo.keys.find(id); it != memo.keys.end())
            return it->second.second;
    }
    std::optional<std::string> key = keyOfFile(file, ending, abandoned);
    if (!key || key->empty())
        return key;
    std::scoped_lock lock(memo.mutex);
    if (memo.keys.size() >= FileKeyMemo::kMax) {
        const std::uint64_t cut = memo.age - FileKeyMemo::kMax / 2;
        std::erase_if(memo.keys, [cut](const auto& item) { return item.second.first < cut; });
    }
    memo.keys[id] = {++memo.age, *key};
    return key;
}

namespace {

// The key of JPEG bytes made by `encode`, which hands them on a piece at a time: the JPEG and
// its text (twice its size) are digested as the encoder makes them, never held (a camera
// photo's would be tens of megabytes).
template <typename Encode>
std::string digestOfEncoding(std::string_view ending, Encode&& encode)
{
    ++g_keysMade;
    if (kit::onMainThread())
        ++g_keysMadeOnMain;
    kit::Md5 md5;
    md5.update("<");
    static const char digits[] = "0123456789abcdef";
    std::size_t at = 0;
    std::string text;
    const bool written = encode([&](std::string_view bytes) {
        text.clear();
        for (const char byte : bytes) {
            // A blank after every fourth byte but the last: put before the fifth, ninth, ...
            if (at > 0 && at % 4 == 0)
                text.push_back(' ');
            const auto b = static_cast<unsigned char>(byte);
            text.push_back(digits[b >> 4]);
            text.push_back(digits[b & 15]);
            ++at;
        }
        md5.update(text);
    });
    if (!written || at == 0)
        return {};
    md5.update(">_share");
    return md5.hex(true) + std::string(ending);
}

} // namespace

std::optional<std::string> PictureKey::keyOfFile(const kit::PictureFile& file, std::string_view ending, const std::function<bool()>& abandoned)
{
    // The first frame at the file's own size, encoded a band of rows at a time as it is decoded
    // (the bytes encoding it whole would make), so a key never needs the whole frame: a photo
    // larger than any frame a decode may make is keyed too. What it holds is charged to the
    // app's budget for decoded pixels.
    bool stopped = false;
    std::string key = digestOfEncoding(ending, [&](const std::function<void(std::string_view)>& write) {
        auto encoded = kit::FirstFrameJpeg::encode(file.data(), 1.0, write, kit::PixelBudget::shared(), {}, {}, abandoned);
        stopped = !encoded && encoded.error() == kit::abandonedDecodeError;
        return encoded.has_value();
    });
    if (stopped)
        return std::nullopt;
    return key;
}

std::string PictureKey::make(const kit::ImagePtr& image, std::string_view ending)
{
    if (!image)
        return {};
    // An animated picture is keyed by its first frame, as its JPEG encoding holds only that.
    return digestOfEncoding(ending, [&](const std::function<void(std::string_view)>& write) {
        return kit::JpegCodec::encode(image->bitmap(), 1.0, write).has_value();
    });
}

} // namespace mirel
