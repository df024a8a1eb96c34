/*
 * Steps one prepared SQLite statement and reads the columns of its current row by name. An object
 * owns its statement handle: a move empties the source, so the handle is finalised once, by the
 * last holder. The connection pointer is only borrowed, to fetch error text. A row must be reached
 * through step() before the value readers are used, since they read whatever row the handle stands
 * on.
 */
#include "Kit/Store/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

namespace kit {

SqliteStatement::SqliteStatement(sqlite3* db, sqlite3_stmt* statement)
    : m_db(db)
    , m_statement(statement)
{
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_statement(std::exchange(other.m_statement, nullptr))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        // The handle held until now is finalised first, or it would leak and keep its connection
        // from closing. SQLite ignores a null handle, so a moved-from target is fine here.
        sqlite3_finalize(m_statement);
        m_db = std::exchange(other.m_db, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

std::expected<bool, std::string> SqliteStatement::step()
{
    if (!m_statement)
        return std::unexpected("no statement");
    int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message belongs to the connection, not the statement, so it is copied before another
    // call on that connection replaces it.
    return std::unexpected(std::string(sqlite3_errmsg(m_db)));
}

int SqliteStatement::columnIndex(std::string_view column) const
{
    if (!m_statement)
        return -1;
    const int n = sqlite3_column_count(m_statement);
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(m_statement, i);
        // The match is exact in case, and with duplicate names the leftmost column wins.
        if (name && column == name)
            return i;
    }
    return -1;
}

std::optional<std::string> SqliteStatement::text(std::string_view column) const
{
    int i = columnIndex(column);
    if (i < 0 || sqlite3_column_type(m_statement, i) == SQLITE_NULL)
        return std::nullopt;
    // The text is fetched before its length because the fetch may convert the value: an integer 42
    // becomes "42", with length 2. Passing the length keeps any zero bytes inside the text.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, i));
    const int length = sqlite3_column_bytes(m_statement, i);
    return std::string(p ? p : "", static_cast<size_t>(length));
}

std::optional<std::int64_t> SqliteStatement::int64(std::string_view column) const
{
    int i = columnIndex(column);
    if (i < 0 || sqlite3_column_type(m_statement, i) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(m_statement, i);
}

bool SqliteStatement::isNull(std::string_view column) const
{
    int i = columnIndex(column);
    return i < 0 || sqlite3_column_type(m_statement, i) == SQLITE_NULL;
}

std::vector<std::string> SqliteStatement::columnNames() const
{
    std::vector<std::string> names;
    if (!m_statement)
        return names;
    for (int i = 0, n = sqlite3_column_count(m_statement); i < n; ++i)
        names.emplace_back(sqlite3_column_name(m_statement, i));
    return names;
}

} // namespace kit
