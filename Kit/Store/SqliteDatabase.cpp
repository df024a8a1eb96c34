#include "Kit/Store/SqliteDatabase.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/KeptFiles.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <tuple>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

namespace {

// What a database file looked like when this process last closed it (or found it sound), so it
// is checked again only when something else has changed it.
using FileStamp = std::tuple<dev_t, ino_t, off_t, std::int64_t>;
std::mutex g_soundMutex;
std::map<std::string, FileStamp> g_sound;

std::optional<FileStamp> stampOf(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void rememberSound(const std::filesystem::path& path)
{
    auto stamp = stampOf(path);
    std::lock_guard lock(g_soundMutex);
    if (stamp)
        g_sound[path.string()] = *stamp;
    else
        g_sound.erase(path.string());
}

bool knownSound(const std::filesystem::path& path)
{
    auto stamp = stampOf(path);
    std::lock_guard lock(g_soundMutex);
    auto it = g_sound.find(path.string());
    return stamp && it != g_sound.end() && it->second == *stamp;
}

} // namespace

SqliteDatabase::SqliteDatabase(std::filesystem::path path)
    : m_path(std::move(path))
{
}

SqliteDatabase::~SqliteDatabase()
{
    // The deferred form closes once any statement still alive is finalised.
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool SqliteDatabase::open()
{
    if (m_db)
        return true;
    // A link in the database's place would send the app's writes wherever it points.
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "kit: the database %s is a symbolic link; it is not opened\n", m_path.c_str());
        return false;
    }
    if (auto link = linkInHome(m_path.parent_path())) {
        std::fprintf(stderr, "kit: the database %s is reached through the symbolic link %s; it is not opened\n", m_path.c_str(),
            link->c_str());
        return false;
    }
    // A folder in the database's place is damage like any other: moved aside, said, and a new
    // database made; a run that cannot move it cannot keep its lists, and says so.
    if (!moveAsideUnlessFile(m_path, "the database", "a new, empty one is made")) {
        reportStorageFailure("the database", m_path.string() + " is not a file and cannot be moved aside");
        return false;
    }
    // Made here, private, before SQLite would make it with the umask's bits; its journal files
    // copy the database's permissions.
    int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "kit: cannot open the database %s: %s\n", m_path.c_str(), std::strerror(errno));
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    m_db = db;
    if (knownSound(m_path))
        return true;
    if (auto why = damage())
        return setAsideAsDamaged(*why);
    rememberSound(m_path);
    return true;
}

std::optional<std::string> SqliteDatabase::damage()
{
    // quick_check reads every page's structure without comparing indexes to their tables: a file
    // that is not a database at all fails to prepare, one cut short or overwritten in part
    // answers something other than "ok".
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &raw, nullptr) != SQLITE_OK) {
        std::string why = sqlite3_errmsg(m_db);
        sqlite3_finalize(raw);
        return why;
    }
    std::optional<std::string> why;
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        std::string result = text ? text : "";
        if (result != "ok")
            why = "it is damaged: " + result;
    } else if (rc != SQLITE_DONE) {
        why = sqlite3_errmsg(m_db);
    }
    sqlite3_finalize(raw);
    return why;
}

bool SqliteDatabase::setAsideAsDamaged(std::string_view why)
{
    if (m_db && sqlite3_close(m_db) != SQLITE_OK)
        return false;
    m_db = nullptr;
    // A journal left beside it belongs to the damaged file; applied to the fresh one it would
    // damage that too.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::filesystem::path side = m_path;
        side += suffix;
        struct stat st {};
        if (::lstat(side.c_str(), &st) == 0)
            moveDamagedFileAside(side, "the database's journal", why, "it goes with the database");
    }
    if (!moveDamagedFileAside(m_path, "the database", why, "a new, empty one is made"))
        return false;
    {
        std::lock_guard lock(g_soundMutex);
        g_sound.erase(m_path.string());
    }
    return open();
}

bool SqliteDatabase::close()
{
    if (!m_db)
        return true;
    if (sqlite3_close(m_db) != SQLITE_OK)
        return false;
    m_db = nullptr;
    rememberSound(m_path);
    return true;
}

std::expected<SqliteStatement, std::string> SqliteDatabase::prepare(std::string_view sql, const std::vector<SqliteValue>& params)
{
    if (!m_db)
        return std::unexpected("the database is not open");
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
        return std::unexpected(lastError());
    SqliteStatement statement(m_db, raw);
    if (!raw)
        return std::unexpected("no statement in the text");
    if (sqlite3_bind_parameter_count(raw) != static_cast<int>(params.size()))
        return std::unexpected("the statement takes " + std::to_string(sqlite3_bind_parameter_count(raw)) + " values, "
            + std::to_string(params.size()) + " given");
    for (size_t i = 0; i < params.size(); ++i) {
        const int at = static_cast<int>(i) + 1;
        int rc = std::visit(
            [&](const auto& v) -> int {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>)
                    return sqlite3_bind_null(raw, at);
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    return sqlite3_bind_int64(raw, at, v);
                else if constexpr (std::is_same_v<T, double>)
                    return sqlite3_bind_double(raw, at, v);
                else
                    return sqlite3_bind_text64(raw, at, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            },
            params[i]);
        if (rc != SQLITE_OK)
            return std::unexpected(lastError());
    }
    return statement;
}

std::expected<int, std::string> SqliteDatabase::execute(std::string_view sql, const std::vector<SqliteValue>& params)
{
    auto statement = prepare(sql, params);
    if (!statement)
        return std::unexpected(statement.error());
    for (;;) {
        auto row = statement->step();
        if (!row)
            return std::unexpected(row.error());
        if (!*row)
            break;
    }
    return sqlite3_changes(m_db);
}

std::string SqliteDatabase::lastError() const
{
    return m_db ? sqlite3_errmsg(m_db) : "the database is not open";
}

} // namespace kit
