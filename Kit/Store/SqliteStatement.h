#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kit {

// A value bound to a statement parameter. Statements take every value this way; nothing from
// outside is ever written into SQL text.
using SqliteValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// One prepared statement with its parameters bound; finalised when dropped. Made by
// SqliteDatabase::prepare. Columns are read by name from the current row.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Runs to the next row: true when a row is ready, false when the statement is done.
    std::expected<bool, std::string> step();

    // Values of the current row; nullopt for NULL or a column the statement does not have.
    std::optional<std::string> text(std::string_view column) const;
    std::optional<std::int64_t> int64(std::string_view column) const;
    bool isNull(std::string_view column) const;
    std::vector<std::string> columnNames() const;

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement);
    int columnIndex(std::string_view column) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace kit
