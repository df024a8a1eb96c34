/*
 * Stores the picture lists as SQLite rows of a picture's key and address; the favourites have a
 * second table of the addresses each picture has been known by. Calls take one of two routes. The
 * single-row calls, the finds, create and deleteAll open the shared manager's connection and close
 * it before they return. The batch calls and those named for their own connection open a separate
 * one, so they can run off the main thread. Table names are spliced into the SQL from fixed
 * literals, while keys and addresses are bound as parameters. create has to run before a list can
 * be written.
 */
#include "Main/Store/LocalPictureTable.h"

#include "Kit/Store/SqliteDatabase.h"
#include "Main/Store/SQLiteManager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>

namespace mirel {

namespace {

// SQLite cannot bind a table name as a parameter, so the names spliced into statements come from
// these literals. A value outside the enumeration falls through to the nearby list.
const char* tableFor(LocalPictureTable::Name name)
{
    switch (name) {
    case LocalPictureTable::Name::NearBy: return "nearByTable";
    case LocalPictureTable::Name::MyFavorite: return "myFavoriteTable";
    case LocalPictureTable::Name::Made: return "madeTable";
    }
    return "nearByTable";
}

} // namespace

// A null m_addresses marks a list without an address table, so code that uses it has to check for
// null first.
LocalPictureTable::LocalPictureTable(Name name)
    : m_table(tableFor(name))
    , m_addresses(name == Name::MyFavorite ? "myFavoriteAddressTable" : nullptr)
{
}

bool LocalPictureTable::change(const std::vector<Statement>& statements) const
{
    auto& manager = SQLiteManager::shareSQLiteManager();
    if (!manager.openDatabase())
        return false;
    auto db = manager.getDB();
    bool ok = true;
    // A lone statement is already atomic in SQLite's autocommit mode and needs no transaction
    // around it.
    if (statements.size() == 1) {
        ok = db->execute(statements.front().sql, statements.front().params).has_value();
    } else {
        // Another process on the same home sees all of them or none.
        ok = db->execute("BEGIN IMMEDIATE").has_value();
        // Once one statement fails, the && skips the rest and the COMMIT, which leads to the
        // ROLLBACK below.
        for (const Statement& statement : statements)
            ok = ok && db->execute(statement.sql, statement.params).has_value();
        ok = ok && db->execute("COMMIT").has_value();
        if (!ok)
            (void)db->execute("ROLLBACK");
    }
    // Closed after a failure too: nothing is gained by holding the file open until the next call.
    bool closed = manager.closeDatabase();
    // A failed close also gives false, even after a successful commit, so false does not prove
    // that nothing was written.
    return ok && closed;
}

std::optional<LocalSaveModelPicList> LocalPictureTable::query(const std::string& sql, const std::vector<kit::SqliteValue>& params) const
{
    auto& manager = SQLiteManager::shareSQLiteManager();
    if (!manager.openDatabase())
        return std::nullopt;
    // None is kept for a database that could not be opened or closed. A statement that cannot be
    // prepared, for instance because the table is not made yet, gives an empty list.
    LocalSaveModelPicList rows;
    {
        // The enclosing block ends the statement before closeDatabase, because SQLite does not
        // close a connection normally while a statement on it is still open.
        auto statement = manager.getDB()->prepare(sql, params);
        if (statement) {
            for (;;) {
                // step has three outcomes: an error, false for no more rows, and true for a row to
                // read.
                auto row = statement->step();
                if (!row) {
                    rows.clear(); // a failed query gives an empty list
                    break;
                }
                if (!*row)
                    break;
                auto model = std::make_shared<LocalSaveModelPicModel>();
                // A NULL column is read as an empty string, so the model does not tell the two
                // apart.
                model->imageUrl = statement->text("imageUrl").value_or("");
                model->imageName = statement->text("imageName").value_or("");
                rows.push_back(std::move(model));
            }
        }
    }
    if (!manager.closeDatabase())
        return std::nullopt;
    return rows;
}

bool LocalPictureTable::create() const
{
    auto& manager = SQLiteManager::shareSQLiteManager();
    if (!manager.openDatabase())
        return false;
    auto db = manager.getDB();
    // A table of that name with other columns (a damaged or foreign file) would make every later
    // read of the list fail: the file is set aside and a fresh one made, with a message.
    std::vector<std::string> columns;
    // table_info gives one row per column in table order, and no rows for a table that does not
    // exist; an empty list therefore leads straight to the CREATE below.
    if (auto info = db->prepare(std::string("PRAGMA table_info(") + m_table + ")")) {
        while (auto row = info->step()) {
            if (!*row)
                break;
            columns.push_back(info->text("name").value_or(""));
        }
    }
    bool ok = true;
    // The comparison includes the order, so a table with the same two columns swapped is set aside
    // as well.
    if (!columns.empty() && columns != std::vector<std::string>{"imageName", "imageUrl"})
        ok = db->setAsideAsDamaged(std::string("its table ") + m_table + " has other columns than a picture list's");
    // The unique key is what makes the REPLACE statements elsewhere overwrite a picture's row
    // instead of adding a second one.
    ok = ok && db->execute(std::string("CREATE TABLE IF NOT EXISTS ") + m_table + " (imageName text unique, imageUrl text)").has_value();
    // Here the address is the unique column: an address leads to one picture, while a picture may
    // have many addresses.
    if (m_addresses)
        ok = ok && db->execute(std::string("CREATE TABLE IF NOT EXISTS ") + m_addresses + " (imageUrl text unique, imageName text)").has_value();
    bool closed = manager.closeDatabase();
    return ok && closed;
}

bool LocalPictureTable::update(const LocalSaveModelPicModel& model) const
{
    // For a favourite stored as (k, u1), an update with (k, u2) leaves the single row (k, u2) in
    // the list, and both (u1, k) and (u2, k) in the address table.
    std::vector<Statement> statements {{std::string("REPLACE INTO ") + m_table + " (imageName, imageUrl) VALUES (?, ?)", {model.imageName, model.imageUrl}}};
    // The row holds the latest address; the earlier ones stay known beside it.
    if (m_addresses && !model.imageName.empty() && !model.imageUrl.empty())
        statements.push_back({std::string("REPLACE INTO ") + m_addresses + " (imageUrl, imageName) VALUES (?, ?)", {model.imageUrl, model.imageName}});
    // With two statements, change runs a transaction, so the row and its address record are
    // written together or not at all.
    return change(statements);
}

// Answers true when the row was added, false when the key was already there, and none when the key
// is empty or a database step failed. Callers must not read none as "already there".
std::optional<bool> LocalPictureTable::addIfNew(const LocalSaveModelPicModel& model) const
{
    if (model.imageName.empty())
        return std::nullopt;
    auto& manager = SQLiteManager::shareSQLiteManager();
    if (!manager.openDatabase())
        return std::nullopt;
    auto db = manager.getDB();
    // IMMEDIATE: the write lock is taken before the look, so another process cannot add the key
    // between the two.
    bool ok = db->execute("BEGIN IMMEDIATE").has_value();
    bool known = false;
    if (ok) {
        auto statement = db->prepare(std::string("SELECT COUNT(*) AS n FROM ") + m_table + " WHERE imageName = ?", {model.imageName});
        // Success is taken back until the count has really been read, so a failed prepare or step
        // ends in the rollback.
        ok = false;
        if (statement) {
            auto step = statement->step();
            ok = step && *step;
            known = ok && statement->int64("n").value_or(0) > 0;
        }
    }
    // A known row keeps its stored address; this call does not replace it the way update does.
    if (ok && !known)
        ok = db->execute(std::string("INSERT INTO ") + m_table + " (imageName, imageUrl) VALUES (?, ?)", {model.imageName, model.imageUrl}).has_value();
    // This runs for a known key too. With (k, u1) in the favourites, adding (k, u2) leaves that
    // row alone, records (u2, k) here and answers false.
    if (ok && m_addresses && !model.imageUrl.empty())
        ok = db->execute(std::string("REPLACE INTO ") + m_addresses + " (imageUrl, imageName) VALUES (?, ?)", {model.imageUrl, model.imageName}).has_value();
    ok = ok && db->execute("COMMIT").has_value();
    if (!ok)
        (void)db->execute("ROLLBACK");
    const bool closed = manager.closeDatabase();
    if (!ok || !closed)
        return std::nullopt;
    return !known;
}

// Gives the statements that a deletion starts with. The where text is spliced directly after the
// table name, so it must be empty or begin with a space. Without an address table the list is
// empty, and the caller's own DELETE then runs alone.
std::vector<LocalPictureTable::Statement> LocalPictureTable::forgetAddresses(const std::string& where, const std::vector<kit::SqliteValue>& params) const
{
    if (!m_addresses)
        return {};
    return {{std::string("DELETE FROM ") + m_addresses + where, params}};
}

std::optional<LocalSaveModelPicList> LocalPictureTable::find(const std::string& imageName) const
{
    return query(std::string("SELECT * FROM ") + m_table + " WHERE imageName = ?", {imageName});
}

bool LocalPictureTable::exists(const std::string& imageName) const
{
    auto rows = find(imageName);
    // A failed query also answers false, so false does not prove that the picture is absent.
    return rows && !rows->empty();
}

bool LocalPictureTable::existsByKeyOrAddress(const std::string& imageName, const std::string& imageUrl) const
{
    if (imageName.empty() && imageUrl.empty())
        return false;
    // The numbered parameters let one bound address serve in several places. The tests against ''
    // keep an empty argument from matching rows whose own column is empty.
    std::string sql = std::string("SELECT * FROM ") + m_table + " WHERE (imageName = ?1 AND imageName != '') OR (imageUrl = ?2 AND imageUrl != '')";
    // This finds a favourite by an earlier address: with the row (k, u2) and the record (u1, k), a
    // search for u1 alone still reaches k.
    if (m_addresses)
        sql += std::string(" OR imageName IN (SELECT imageName FROM ") + m_addresses + " WHERE imageUrl = ?2 AND imageUrl != '')";
    auto rows = query(sql, {imageName, imageUrl});
    return rows && !rows->empty();
}

std::optional<LocalSaveModelPicList> LocalPictureTable::findAll() const
{
    return query(std::string("SELECT * FROM ") + m_table, {});
}

bool LocalPictureTable::deleteRow(const LocalSaveModelPicModel& model) const
{
    // Only the key selects what is deleted; the model's address plays no part. All addresses
    // recorded for that key go in the same transaction as the row.
    auto statements = forgetAddresses(" WHERE imageName = ?", {model.imageName});
    statements.push_back({std::string("DELETE FROM ") + m_table + " WHERE imageName = ?", {model.imageName}});
    return change(statements);
}

namespace {

// Runs `work` in one transaction on a connection of the calling thread's own. Not the shared
// manager's connection: that one belongs to the main thread. SQLite's file locks (and the
// connection's busy wait) keep the two apart; one commit syncs once. False, with nothing
// written, when the database could not be opened or `work` or the commit failed.
bool inOwnTransaction(const std::function<bool(kit::SqliteDatabase&)>& work)
{
    kit::SqliteDatabase db(SQLiteManager::databasePath());
    if (!db.open())
        return false;
    if (!db.execute("BEGIN IMMEDIATE"))
        return false;
    // COMMIT is tried only after the work has returned true, and the rollback covers a failure of
    // either. Work therefore just returns false to undo everything it wrote.
    if (!work(db) || !db.execute("COMMIT")) {
        (void)db.execute("ROLLBACK");
        db.close();
        return false;
    }
    db.close();
    return true;
}

} // namespace

namespace {

// The texts of `columns` in every row of `tables` (null entries skipped), non-empty ones only, on
// a connection of the caller's own. A table not made yet has none; none when a read fails.
std::optional<std::vector<std::string>> textsOnOwnConnection(std::initializer_list<const char*> tables, std::initializer_list<const char*> columns)
{
    kit::SqliteDatabase db(SQLiteManager::databasePath());
    if (!db.open())
        return std::nullopt;
    std::vector<std::string> texts;
    bool ok = true;
    for (const char* table : tables) {
        if (!table)
            continue;
        // Asking sqlite_master first separates a table that is not made yet, which adds nothing,
        // from a database that cannot be read, which fails the whole call.
        auto exists = db.prepare("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'table' AND name = ?", {std::string(table)});
        // A failed prepare is turned into a failed step, so the one test below covers both.
        auto found = exists ? exists->step() : std::expected<bool, std::string>(std::unexpected("unreadable"));
        if (!found || !*found) {
            ok = false;
            break;
        }
        if (exists->int64("n").value_or(0) == 0)
            continue;
        // For the columns imageName and imageUrl and the table madeTable this builds "SELECT
        // imageName, imageUrl FROM madeTable".
        std::string select;
        for (const char* column : columns)
            select += (select.empty() ? "SELECT " : ", ") + std::string(column);
        auto rows = db.prepare(select + " FROM " + table);
        if (!rows) {
            ok = false;
            break;
        }
        for (;;) {
            auto row = rows->step();
            if (!row) {
                ok = false;
                break;
            }
            if (!*row)
                break;
            // Texts from all columns and tables go into one flat list, with repeats kept and no
            // mark of where each came from.
            for (const char* column : columns)
                if (auto text = rows->text(column); text && !text->empty())
                    texts.push_back(std::move(*text));
        }
        // The break inside the row loop leaves only that loop; this one stops the remaining
        // tables.
        if (!ok)
            break;
    }
    db.close();
    if (!ok)
        return std::nullopt;
    return texts;
}

} // namespace

std::optional<std::vector<std::string>> LocalPictureTable::addressesOnOwnConnection() const
{
    // For the favourites this gives current and earlier addresses, so one that stands in both
    // tables appears twice. The other lists have a null second table, which is skipped.
    return textsOnOwnConnection({m_table, m_addresses}, {"imageUrl"});
}

std::optional<std::vector<std::string>> LocalPictureTable::everyKeyOnOwnConnection()
{
    // Looked at before anything opens the file: opening makes a missing one.
    const auto path = SQLiteManager::databasePath();
    std::error_code ec;
    // symlink_status does not follow links, so a link in the database's place counts as no
    // database.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) {
        std::fprintf(stderr, "mirel: the picture lists' database is not there; the pictures they named are taken as unknown\n");
        return std::nullopt;
    }
    // Looks beside the database for a name that begins with its own file name and ".damaged-"; for
    // a file called x.db that would be "x.db.damaged-" followed by anything.
    const auto setAsideCopy = [&path] {
        const std::string prefix = path.filename().string() + ".damaged-";
        std::error_code listing;
        for (auto it = std::filesystem::directory_iterator(path.parent_path(), listing); !listing && it != std::filesystem::directory_iterator();
             it.increment(listing)) {
            if (it->path().filename().string().starts_with(prefix)) {
                std::fprintf(stderr, "mirel: %s, a damaged copy of the picture lists' database, may name pictures the lists do not; "
                                     "they are taken as unknown while it is there\n",
                    it->path().filename().c_str());
                return true;
            }
        }
        // A folder that cannot be listed counts as holding a copy, so in doubt the caller gets
        // none and not a list that may be incomplete.
        return static_cast<bool>(listing);
    };
    if (setAsideCopy())
        return std::nullopt;
    // These objects serve only to supply the table names. A new list has to be added here and in
    // the call below, or its keys will be missing from the answer.
    const LocalPictureTable recent(Name::NearBy), favourites(Name::MyFavorite), made(Name::Made);
    auto keys = textsOnOwnConnection({recent.m_table, favourites.m_table, favourites.m_addresses, made.m_table}, {"imageName", "imageUrl"});
    // Opening it may have found it damaged, set it aside and read a fresh, empty one.
    if (setAsideCopy())
        return std::nullopt;
    return keys;
}

std::optional<std::vector<bool>> LocalPictureTable::addRows(const std::vector<LocalSaveModelPicModel>& rows) const
{
    std::vector<bool> added;
    const std::string exists = std::string("SELECT COUNT(*) AS n FROM ") + m_table + " WHERE imageName = ?";
    const std::string replace = std::string("REPLACE INTO ") + m_table + " (imageName, imageUrl) VALUES (?, ?)";
    const bool written = inOwnTransaction([&](kit::SqliteDatabase& db) {
        // Each look sees the rows written earlier in the same transaction. For a new key k given
        // twice, the answers are true and then false, and the second address stays.
        for (const auto& row : rows) {
            bool known = false;
            {
                auto statement = db.prepare(exists, {row.imageName});
                if (!statement)
                    return false;
                auto step = statement->step();
                if (!step || !*step)
                    return false;
                known = statement->int64("n").value_or(0) > 0;
            }
            if (!db.execute(replace, {row.imageName, row.imageUrl}))
                return false;
            // One answer is added per row, in the order given. After a failure the partial answers
            // are dropped along with the writes.
            added.push_back(!known);
        }
        return true;
    });
    if (!written)
        return std::nullopt;
    return added;
}

std::optional<std::size_t> LocalPictureTable::deleteRows(const std::vector<LocalSaveModelPicModel>& rows) const
{
    std::size_t removed = 0;
    const std::string remove = std::string("DELETE FROM ") + m_table + " WHERE imageName = ?";
    const bool written = inOwnTransaction([&](kit::SqliteDatabase& db) {
        for (const auto& row : rows) {
            // Returning false here rolls back the rows already deleted in this batch as well.
            if (m_addresses && !db.execute(std::string("DELETE FROM ") + m_addresses + " WHERE imageName = ?", {row.imageName}))
                return false;
            auto changed = db.execute(remove, {row.imageName});
            if (!changed)
                return false;
            // Only rows of the list itself are counted, not address records: a key given twice
            // adds 1 and then 0. The max keeps a negative count from turning into a huge unsigned
            // one.
            removed += static_cast<std::size_t>(std::max(*changed, 0));
        }
        return true;
    });
    if (!written)
        return std::nullopt;
    return removed;
}

bool LocalPictureTable::deleteAll() const
{
    // With an empty condition the DELETE empties the whole address table, in one transaction with
    // the list.
    auto statements = forgetAddresses("", {});
    statements.push_back({std::string("DELETE FROM ") + m_table, {}});
    return change(statements);
}

} // namespace mirel
