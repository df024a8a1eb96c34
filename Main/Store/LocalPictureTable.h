#pragma once

#include "Kit/Store/SqliteStatement.h"
#include "Main/Store/LocalSaveModelPicModel.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

// The statements of one local picture list. Each table is (imageName text unique, imageUrl
// text); its row order is the order of insertion, and REPLACE gives a re-added picture a new,
// larger row id, so it moves to the newest end. Every operation opens the database through the
// shared SQLiteManager and closes it again; values are always bound, and the table name is
// one of the three fixed names, never caller input.
//
// The favourites also keep every address a picture was collected from (myFavoriteAddressTable:
// imageUrl text unique, imageName text): one picture may stand at several addresses and its row
// holds only one, so a line at any of them reads as a favourite without its key, also after a
// restart. Those addresses are written and removed with their row, in one transaction.
class LocalPictureTable {
public:
    enum class Name { NearBy, MyFavorite, Made };
    explicit LocalPictureTable(Name name);

    bool create() const;
    bool update(const LocalSaveModelPicModel& model) const;
    // The favourites' add: a row for a key the list does not hold yet (true); for a key it holds,
    // only the address is kept beside it (false): the same picture posted again has a new address,
    // and is not a second favourite. Its row (its place in the list and its address) stays as it
    // was. The look and the write are one transaction, so of two adds of one key at the same time
    // (two taps, two processes on one home) one finds it new. None when nothing could be written;
    // and for an empty key, which names no picture.
    std::optional<bool> addIfNew(const LocalSaveModelPicModel& model) const;
    std::optional<LocalSaveModelPicList> find(const std::string& imageName) const;
    bool exists(const std::string& imageName) const;
    // Whether a row has the picture key (when given) or the address (when given): a picture from
    // a server is known by its address before its key is worked out (a decode and an encode).
    bool existsByKeyOrAddress(const std::string& imageName, const std::string& imageUrl) const;
    std::optional<LocalSaveModelPicList> findAll() const;
    bool deleteRow(const LocalSaveModelPicModel& model) const;
    bool deleteAll() const;
    // REPLACEs the rows in one transaction on a connection of its own (any thread); row for row,
    // whether it was new to the table. None, and nothing written, when the transaction failed.
    std::optional<std::vector<bool>> addRows(const std::vector<LocalSaveModelPicModel>& rows) const;
    // DELETEs the rows (by picture key) the same way, in one transaction on a connection of its
    // own (any thread): how many rows went, or none, and nothing removed, when it failed.
    std::optional<std::size_t> deleteRows(const std::vector<LocalSaveModelPicModel>& rows) const;

    // Every address the list's rows stand at (the rows' own and, for the favourites, the kept
    // ones), read on a connection of the caller's own (any thread). Empty for a list not made
    // yet; none when the database cannot be read.
    std::optional<std::vector<std::string>> addressesOnOwnConnection() const;
    // Every picture key and address any list names (recent, which holds the album's picks,
    // favourites with their kept addresses, made), read the same way: what the image cache must
    // never take for an earlier store's download. None when the lists cannot all be read: the
    // database missing, a read failing, or a copy of it set aside as damaged standing beside it
    // (its rows may name pictures the fresh one does not, and it stays for a repair).
    static std::optional<std::vector<std::string>> everyKeyOnOwnConnection();

    const char* tableName() const { return m_table; }

private:
    struct Statement {
        std::string sql;
        std::vector<kit::SqliteValue> params;
    };
    // Runs the statements in one transaction: all of them take effect, or none.
    bool change(const std::vector<Statement>& statements) const;
    // The statement that removes the kept addresses `where` (on imageName) picks; none for a list
    // that keeps no addresses.
    std::vector<Statement> forgetAddresses(const std::string& where, const std::vector<kit::SqliteValue>& params) const;
    std::optional<LocalSaveModelPicList> query(const std::string& sql, const std::vector<kit::SqliteValue>& params) const;

    const char* m_table;
    const char* m_addresses; // the table of the addresses the rows were collected from, or null
};

} // namespace mirel
