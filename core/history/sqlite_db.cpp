/*
 * Wraps one SQLite connection: SqliteDb prepares a statement on first use and caches it, and hands
 * out a short-lived Query that borrows it to bind, step and read columns. Destroying the Query
 * resets the statement for its next user. Failures pass through SqliteDb::error, which turns a
 * code and the system's errno into a message and kind. Transaction brackets several queries and
 * rolls back unless commit() succeeded. Queries and transactions refer to their SqliteDb, which
 * must neither move nor go away while they live.
 */
#include "history/sqlite_db.hpp"

#include <cerrno>
#include <utility>

namespace quorvane {

// An unreset statement can hold its read transaction open. Resetting keeps the bound values, so
// they are cleared separately.
Query::~Query() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

Query& Query::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

Query& Query::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before
    // step().
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Query& Query::bind_blob(int index, std::string_view bytes) {
    // A zero-length blob still binds as a blob, not as NULL.
    sqlite3_bind_blob64(statement_, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

Query& Query::bind_null(int index) {
    sqlite3_bind_null(statement_, index);
    return *this;
}

Result<bool> Query::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return fail(db_.error(rc, "reading or writing the local history"));
}

// Rows that do come are passed over, and the loop ends at the first error.
Status Query::run() {
    for (;;) {
        auto row = step();
        if (!row) return fail(row.error());
        if (!*row) return {};
    }
}

// Columns count from 0, while bind() counts parameters from 1.
std::int64_t Query::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string_view Query::text(int column) const {
    // Fetched before its length, because this call may convert the value to UTF-8 and change the
    // byte count. The view holds until the next step() or the end of the Query, so copy what must
    // last longer.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : "";
}

std::string_view Query::blob(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    // SQLite gives a null pointer for a zero-length blob as well as for NULL; is_null() tells them
    // apart.
    return data ? std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : "";
}

// Ask this before text() or integer() on the same column: once SQLite has converted a value, its
// reported type is undefined.
bool Query::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

// The v2 close waits for unfinalized statements. Move assignment needs that, as it replaces db_
// before statements_.
void SqliteDb::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

SqliteDb::SqliteDb(std::unique_ptr<sqlite3, Close> db, std::filesystem::path path)
    : path_(std::move(path)),
      db_(std::move(db)),
      statements_(std::make_unique<std::map<const char*, std::unique_ptr<sqlite3_stmt, Finalize>>>()) {}

SqliteDb::~SqliteDb() {
    // Prepared statements must be finalized before the connection closes.
    statements_.reset();
}

Result<SqliteDb> SqliteDb::open(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    // SQLITE_OPEN_NOMUTEX drops SQLite's lock on the connection, so two threads must not use it at
    // the same time.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    // Owned before rc is looked at: a failed open usually still yields a handle, which must be
    // closed and which holds the error text.
    std::unique_ptr<sqlite3, Close> db(raw);
    SqliteDb opened(std::move(db), path);
    if (rc != SQLITE_OK) return fail(opened.error(rc, "opening the local history"));
    sqlite3_extended_result_codes(raw, 1);
    return opened;
}

Result<Query> SqliteDb::query(const char* sql) {
    // The key is the pointer, not the characters, so pass string literals: a reused buffer holding
    // other SQL would find the old statement. Two live queries from one literal share a statement,
    // and the end of either resets the other.
    auto& slot = (*statements_)[sql];
    if (!slot) {
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK) {
            statements_->erase(sql);
            return fail(error(rc, "reading the local history"));
        }
        slot.reset(statement);
    }
    // Built in place because a Query can be neither copied nor moved. The map keeps ownership of
    // the statement.
    return Result<Query>(std::in_place, *this, slot.get());
}

Status SqliteDb::exec(const char* sql) {
    const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(error(rc, "preparing the local history"));
    return {};
}

Result<std::optional<std::int64_t>> SqliteDb::integer(const char* sql, std::optional<std::int64_t> arg) {
    auto found = query(sql);
    if (!found) return fail(found.error());
    if (arg) found->bind(1, *arg);
    auto row = found->step();
    if (!row) return fail(row.error());
    // nullopt means no row at all; a NULL in the first column reads as 0, as with a sum over an
    // empty table.
    if (!*row) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(found->integer(0));
}

Result<std::vector<std::int64_t>> SqliteDb::integers(const char* sql, std::optional<std::int64_t> arg) {
    auto found = query(sql);
    if (!found) return fail(found.error());
    if (arg) found->bind(1, *arg);
    std::vector<std::int64_t> values;
    for (;;) {
        auto row = found->step();
        if (!row) return fail(row.error());
        if (!*row) return values;
        values.push_back(found->integer(0));
    }
}

Error SqliteDb::error(int rc, std::string_view doing) const {
    // Extended codes keep the basic code in the low byte: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xff is 10, SQLITE_IOERR.
    const int primary = rc & 0xff;
    const int system = db_ ? sqlite3_system_errno(db_.get()) : 0;
    const std::string where = "The local history at " + path_.string();
    const std::string detail = db_ ? std::string(sqlite3_errmsg(db_.get())) : std::string(sqlite3_errstr(rc));
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        return Error{ErrorKind::Other, where + " is damaged (" + detail +
                                           "). Move the file aside or delete it to start a new history; "
                                           "the versions in it cannot be read."};
    }
    // The errno tests catch a full disk or quota that SQLite reports as a general I/O error.
    if (primary == SQLITE_FULL || system == ENOSPC || system == EFBIG || system == EDQUOT) {
        return Error{ErrorKind::TooLarge, "There is no room left on the disk for the local history (" + detail +
                                              ", while " + std::string(doing) +
                                              "). Free some space; the versions already kept are unharmed."};
    }
    // Stands before the SQLITE_CANTOPEN case, so a file that could not be opened for lack of
    // rights is reported as a permission problem.
    if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_AUTH ||
        system == EACCES || system == EPERM || system == EROFS) {
        return Error{ErrorKind::Permission, where + " cannot be written (" + detail +
                                                "). Check that you may write to that folder."};
    }
    if (primary == SQLITE_CANTOPEN) {
        return Error{system == ENOENT || system == ENOTDIR ? ErrorKind::NotFound : ErrorKind::Other,
                     where + " could not be opened (" + detail + "). Check that its folder exists and is yours."};
    }
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        return Error{ErrorKind::Other, where + " is in use by another program (" + detail +
                                           "). Close other Quorvane windows on this vault and try again."};
    }
    return Error{ErrorKind::Other, where + " failed while " + std::string(doing) + ": " + detail};
}

Result<Transaction> Transaction::begin(SqliteDb& db) {
    // IMMEDIATE takes the write lock now, so another writer shows up here as busy and not halfway
    // through the work.
    if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) return fail(begun.error());
    return Transaction(db);
}

Transaction::~Transaction() {
    // The result is dropped: after some errors SQLite has already rolled back by itself, and this
    // statement then merely fails.
    if (db_) sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

Status Transaction::commit() {
    if (auto done = db_->exec("COMMIT"); !done) return done;  // the destructor rolls back
    // Disarms the destructor. Call commit() no more after it has succeeded, since it goes through
    // this pointer.
    db_ = nullptr;
    return {};
}

}  // namespace quorvane
