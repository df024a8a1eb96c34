#pragma once

#include "Kit/Store/SqliteStatement.h"

#include <expected>
#include <filesystem>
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

    bool open();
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
    std::filesystem::path m_path;
    sqlite3* m_db = nullptr;
};

} // namespace kit
