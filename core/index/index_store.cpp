/*
 * Keeps what is known of each file as one row of a SQLite table, with its lists stored as the same
 * packed strings used in memory. Opening hands out a store only once the journal mode, the schema
 * version and the table are in place. Loading checks the packed lists on the way in, so a damaged
 * row costs one file's re-read and not the whole load. Saving puts changed rows and deletions in
 * one transaction.
 */
#include "index/index_store.hpp"

#include <string>
#include <system_error>

#include "history/history_location.hpp"

namespace quorvane {

namespace {

// Bumped whenever what a row means changes: an older database is started anew.
constexpr int kSchema = 4;

// A packed list that does not unpack is no list.
bool well_packed(std::string_view bytes) {
    // The visitor does nothing, as only the result of the walk counts. An empty string passes,
    // being a list of no items; a size that runs past the end fails.
    return for_each_packed(bytes, [](std::string_view) {});
}

}  // namespace

// Only the file name of the history database is taken over, so the two databases of a vault differ
// by folder and not by name.
std::filesystem::path index_database_path(const std::filesystem::path& data_dir, const std::filesystem::path& vault_root) {
    return data_dir / "index" / history_database_path(data_dir, vault_root).filename();
}

Result<IndexStore> IndexStore::open(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    auto db = SqliteDb::open(path);
    if (!db) return fail(db.error());
    // Losing the last moments of the index to a crash costs only a re-read of those files.
    if (auto st = db->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"); !st) return fail(st.error());
    auto version = db->integer("PRAGMA user_version");
    if (!version) return fail(version.error());
    // A newly made database has user_version 0 and comes through here too, with nothing to drop.
    // The drop stands before the new number, so a stop between the two leaves the old one and the
    // reset is done again.
    if (version->value_or(0) != kSchema) {
        const std::string reset = "DROP TABLE IF EXISTS files; PRAGMA user_version=" + std::to_string(kSchema) + ";";
        if (auto st = db->exec(reset.c_str()); !st) return fail(st.error());
    }
    // `save` fills these columns by position: their order and its thirteen values must change
    // together, along with kSchema.
    if (auto st = db->exec("CREATE TABLE IF NOT EXISTS files(path TEXT PRIMARY KEY, device INTEGER, inode INTEGER, "
                           "size INTEGER, changed INTEGER, modified INTEGER, settled INTEGER, readable INTEGER, "
                           "tags BLOB, targets BLOB, keys BLOB, grams BLOB, tag_counts BLOB) WITHOUT ROWID");
        !st) {
        return fail(st.error());
    }
    return IndexStore(std::move(*db));
}

Result<std::vector<std::pair<std::string, IndexedFile>>> IndexStore::load() {
    auto query = db_.query("SELECT path, device, inode, size, changed, modified, settled, readable, tags, targets, keys, grams, tag_counts FROM files");
    if (!query) return fail(query.error());
    std::vector<std::pair<std::string, IndexedFile>> rows;
    for (;;) {
        auto row = query->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        IndexedFile file;
        // Columns count from 0 here, the path being 0, while the bindings in `save` count from 1.
        file.stamp = {query->integer(1), query->integer(2), query->integer(3), query->integer(4), query->integer(5)};
        file.settled = query->integer(6) != 0;
        file.readable = query->integer(7) != 0;
        file.tags = query->blob(8);
        file.targets = query->blob(9);
        file.keys = query->blob(10);
        file.grams = query->blob(11);
        file.tag_counts = query->blob(12);
        // A row that does not unpack is read again from its file.
        if (!well_packed(file.tags) || !well_packed(file.targets) || !well_packed(file.keys) ||
            !counts_fit(file.tags, file.tag_counts)) {
            // The path is kept with a blank stamp: its size of -1 matches no file on disk and
            // settled is false, so the next check reads the file.
            file = IndexedFile{};
        }
        rows.emplace_back(std::string(query->text(0)), std::move(file));
    }
    return rows;
}

// An empty call starts no transaction, and a failing statement returns before the commit is
// reached.
Status IndexStore::save(const std::vector<std::pair<std::string, IndexedFile>>& put, const std::vector<std::string>& removed) {
    if (put.empty() && removed.empty()) return {};
    auto transaction = Transaction::begin(db_);
    if (!transaction) return fail(transaction.error());
    for (const auto& [path, row] : put) {
        const IndexedFile* file = &row;
        auto query = db_.query("INSERT OR REPLACE INTO files VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
        if (!query) return fail(query.error());
        query->bind(1, std::string_view(path))
            .bind(2, file->stamp.device)
            .bind(3, file->stamp.inode)
            .bind(4, file->stamp.size)
            .bind(5, file->stamp.changed_ns)
            .bind(6, file->stamp.modified_ns)
            .bind(7, std::int64_t{file->settled})
            .bind(8, std::int64_t{file->readable})
            .bind_blob(9, file->tags)
            .bind_blob(10, file->targets)
            .bind_blob(11, file->keys)
            .bind_blob(12, file->grams)
            .bind_blob(13, file->tag_counts);
        if (auto st = query->run(); !st) return fail(st.error());
    }
    for (const auto& path : removed) {
        auto query = db_.query("DELETE FROM files WHERE path = ?1");
        if (!query) return fail(query.error());
        query->bind(1, std::string_view(path));
        if (auto st = query->run(); !st) return fail(st.error());
    }
    return transaction->commit();
}

}  // namespace quorvane
