#pragma once

#include "Kit/Store/SqliteStatement.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// A connection to one SQLite file: opened for reading and writing (and created when missing)
// by open(), closed by close() or when the object goes. Not thread-safe: one thread uses it.
class SqliteDatabase {
public:
    explicit SqliteDatabase(std::filesystem::path path);
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // A file that is not a sound SQLite database (cut short, overwritten, damaged inside) is
    // moved aside as "<name>.damaged-<UTC time>" with a message and a fresh, empty one is made
    // in its place, as the app does with other files of its home it cannot read. The check runs
    // when the file is new to this process or was changed since this process last closed it.
    // A link in the database's place, or a folder on the way in the app's home that is a link,
    // is refused with a message.
    bool open();
    // For a caller that finds the database unusable in a way only it can tell (a table of
    // another shape): closes it, moves it aside as above, saying `why`, and opens a fresh one.
    // Statements must be gone first. False when the fresh one cannot be opened.
    bool setAsideAsDamaged(std::string_view why);
    // Finalises nothing on the caller's behalf: statements must be gone first. True when the
    // handle was closed (or was not open).
    bool close();
    bool isOpen() const { return m_db != nullptr; }
    const std::filesystem::path& path() const { return m_path; }

    // Prepares one statement and binds `params` to its parameters in order. The count must match
    // the statement's parameters exactly.
    std::expected<SqliteStatement, std::string> prepare(std::string_view sql, const std::vector<SqliteValue>& params = {});
    // Prepares, binds and runs a statement to its end; answers how many rows it changed.
    std::expected<int, std::string> execute(std::string_view sql, const std::vector<SqliteValue>& params = {});

    std::string lastError() const;

private:
    // Why the open file is not a sound database; nothing when it is.
    std::optional<std::string> damage();

    std::filesystem::path m_path;
    sqlite3* m_db = nullptr;
};

} // namespace kit
