#include "Kit/Core/Keychain.h"

#include "Kit/Core/FileLock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Json.h"
#include "Kit/Core/KeptFiles.h"
#include "Kit/Core/Paths.h"

#include <mutex>
#include <optional>

namespace kit {

namespace fs = std::filesystem;

namespace {
std::mutex g_keychainMutex;

// Collects the records of a keychain file that does not parse whole: every "name": "text"
// pair at the top of the object that was read before the damage.
class RecordCollector : public nlohmann::json_sax<Json> {
public:
    Json records = Json::object();

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool string(string_t& text) override
    {
        if (m_depth == 1 && m_key)
            records[*m_key] = text;
        return value();
    }
    bool key(string_t& name) override
    {
        if (m_depth == 1)
            m_key = name;
        return true;
    }
    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override { return m_depth > 0 && open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool value()
    {
        if (m_depth == 1)
            m_key.reset();
        return m_depth > 0;
    }
    bool open()
    {
        if (m_depth == 1)
            m_key.reset();
        return ++m_depth <= kMaxJsonDepth;
    }
    bool close()
    {
        --m_depth;
        return true;
    }
    int m_depth = 0;
    std::optional<std::string> m_key;
};

bool store(const Json& values)
{
    auto text = dumpJson(values);
    if (!text)
        return false;
    if (auto written = writeFileAtomically(Keychain::filePath(), *text, fs::perms::owner_read | fs::perms::owner_write); !written) {
        reportStorageFailure("the keychain", written.error());
        return false;
    }
    return true;
}

// The keychain's records. Holding its lock (`held`), a damaged file is moved aside and its
// readable records written back; without it nothing is moved or written, since another process
// may be changing the file: the readable records are only answered.
Json load(bool held)
{
    fs::path path = Keychain::filePath();
    const char* outcome = "the app starts with no stored sign-in";
    auto text = held ? readKeptFile(path, "the keychain", outcome) : readFile(path);
    if (!text)
        return Json::object();
    auto parsed = parseJson(*text);
    if (parsed && parsed->is_object())
        return std::move(*parsed);
    std::string why = parsed ? "it does not hold an object" : parsed.error();
    // Damaged (cut short, overwritten, emptied): the records that can still be read stay, the
    // file itself is moved aside so that nothing in it is lost by writing over it.
    RecordCollector collector;
    Json::sax_parse(*text, &collector, nlohmann::detail::input_format_t::json, false);
    if (!held)
        return collector.records;
    std::string kept = collector.records.empty() ? std::string(outcome)
                                                 : std::to_string(collector.records.size()) + " readable record(s) were kept";
    if (moveDamagedFileAside(path, "the keychain", why, kept) && !collector.records.empty())
        store(collector.records);
    return collector.records;
}

// Reads, changes and writes the keychain holding its lock, so that a change another process
// makes meanwhile is not written over. Without the lock nothing is written, and that is said.
template <class Change>
bool update(Change&& change)
{
    std::lock_guard lock(g_keychainMutex);
    auto held = FileLock::acquire(Keychain::filePath());
    if (!held) {
        reportStorageFailure("the keychain", held.error());
        return false;
    }
    Json values = load(true);
    if (!change(values))
        return true;
    return store(values);
}
} // namespace

std::string Keychain::filePath()
{
    return (Paths::library() / "keychain.json").string();
}

bool Keychain::set(const std::string& key, const std::string& value)
{
    // Text that is not UTF-8 cannot be stored; the entry keeps what it had.
    return update([&](Json& values) {
        values[key] = value;
        return true;
    });
}

std::optional<std::string> Keychain::get(const std::string& key)
{
    std::lock_guard lock(g_keychainMutex);
    // Held when it can be: reading a damaged keychain writes its readable records back.
    auto held = FileLock::acquire(filePath());
    Json values = load(held.has_value());
    return jsonString(values, key);
}

bool Keychain::remove(const std::string& key)
{
    return update([&](Json& values) { return values.erase(key) > 0; });
}

} // namespace kit
