#pragma once
// A thin owner of one SQLite connection and its prepared statements, turning
// SQLite's codes into Error values a user can act on.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace quorvane {

class SqliteDb;

// One step through a prepared statement; resets it when done, so the next
// user of the cached statement starts clean.
class Query {
public:
    Query(SqliteDb& db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(int index, std::int64_t value);
    Query& bind(int index, std::string_view text);
    Query& bind_blob(int index, std::string_view bytes);
    Query& bind_null(int index);

    // True while a row is ready; false at the end. An error ends the query.
    Result<bool> step();
    // Runs to the end, for statements that answer no rows.
    Status run();

    std::int64_t integer(int column) const;
    std::string_view text(int column) const;
    std::string_view blob(int column) const;
    bool is_null(int column) const;

private:
    SqliteDb& db_;
    sqlite3_stmt* statement_;
};

class SqliteDb {
public:
    // Opens (creating it when absent) the database at `path`.
    static Result<SqliteDb> open(const std::filesystem::path& path);

    SqliteDb(SqliteDb&&) noexcept = default;
    SqliteDb& operator=(SqliteDb&&) noexcept = default;
    ~SqliteDb();

    // A statement prepared once and kept for the connection's life.
    Result<Query> query(const char* sql);
    // Statements without parameters or rows (pragmas, schema), one after another.
    Status exec(const char* sql);
    // The first column of the first row `sql` answers (with `arg` bound to its
    // one parameter, when given), or nullopt when it answers no row.
    Result<std::optional<std::int64_t>> integer(const char* sql, std::optional<std::int64_t> arg = std::nullopt);
    // The first column of every row `sql` answers, in order.
    Result<std::vector<std::int64_t>> integers(const char* sql, std::optional<std::int64_t> arg = std::nullopt);

    // The Error for SQLite's code `rc` while `doing` something.
    Error error(int rc, std::string_view doing) const;

    sqlite3* handle() const { return db_.get(); }
    const std::filesystem::path& path() const { return path_; }

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };

    SqliteDb(std::unique_ptr<sqlite3, Close> db, std::filesystem::path path);

    // Statements go before the connection they belong to.
    std::filesystem::path path_;
    std::unique_ptr<sqlite3, Close> db_;
    std::unique_ptr<std::map<const char*, std::unique_ptr<sqlite3_stmt, Finalize>>> statements_;
};

// Runs a write transaction: BEGIN IMMEDIATE now, ROLLBACK unless commit()
// succeeded, so an early return on an error leaves the database as it was.
class Transaction {
public:
    static Result<Transaction> begin(SqliteDb& db);
    Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    Status commit();

private:
    explicit Transaction(SqliteDb& db) : db_(&db) {}
    SqliteDb* db_;
};

}  // namespace quorvane
