#include "index/index_store.hpp"

#include <cstring>
#include <system_error>

#include "history/history_location.hpp"

namespace quorvane {

namespace {

// Bumped whenever what a row means changes: an older database is started anew.
constexpr int kSchema = 2;

// A list of texts as one blob: each as its byte count (4 bytes, little end first) and its bytes.
std::string packed(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        const auto size = static_cast<std::uint32_t>(item.size());
        for (int i = 0; i < 4; ++i) out += static_cast<char>((size >> (8 * i)) & 0xff);
        out += item;
    }
    return out;
}

bool unpacked(std::string_view bytes, std::vector<std::string>& items) {
    while (!bytes.empty()) {
        if (bytes.size() < 4) return false;
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
        bytes.remove_prefix(4);
        if (bytes.size() < size) return false;
        items.emplace_back(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    return true;
}

}  // namespace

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
    if (version->value_or(0) != kSchema) {
        if (auto st = db->exec("DROP TABLE IF EXISTS files; PRAGMA user_version=2;"); !st) return fail(st.error());
    }
    if (auto st = db->exec("CREATE TABLE IF NOT EXISTS files(path TEXT PRIMARY KEY, device INTEGER, inode INTEGER, "
                           "size INTEGER, changed INTEGER, modified INTEGER, settled INTEGER, readable INTEGER, "
                           "tags BLOB, targets BLOB, keys BLOB) WITHOUT ROWID");
        !st) {
        return fail(st.error());
    }
    return IndexStore(std::move(*db));
}

Result<std::vector<std::pair<std::string, IndexedFile>>> IndexStore::load() {
    auto query = db_.query("SELECT path, device, inode, size, changed, modified, settled, readable, tags, targets, keys FROM files");
    if (!query) return fail(query.error());
    std::vector<std::pair<std::string, IndexedFile>> rows;
    for (;;) {
        auto row = query->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        IndexedFile file;
        file.stamp = {query->integer(1), query->integer(2), query->integer(3), query->integer(4), query->integer(5)};
        file.settled = query->integer(6) != 0;
        file.readable = query->integer(7) != 0;
        // A row that does not unpack is read again from its file.
        if (!unpacked(query->blob(8), file.tags) || !unpacked(query->blob(9), file.targets) ||
            !unpacked(query->blob(10), file.keys)) {
            file = IndexedFile{};
        }
        rows.emplace_back(std::string(query->text(0)), std::move(file));
    }
    return rows;
}

Status IndexStore::save(const std::vector<std::pair<std::string, const IndexedFile*>>& put,
                        const std::vector<std::string>& removed) {
    if (put.empty() && removed.empty()) return {};
    auto transaction = Transaction::begin(db_);
    if (!transaction) return fail(transaction.error());
    for (const auto& [path, file] : put) {
        auto query = db_.query("INSERT OR REPLACE INTO files VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        if (!query) return fail(query.error());
        query->bind(1, std::string_view(path))
            .bind(2, file->stamp.device)
            .bind(3, file->stamp.inode)
            .bind(4, file->stamp.size)
            .bind(5, file->stamp.changed_ns)
            .bind(6, file->stamp.modified_ns)
            .bind(7, std::int64_t{file->settled})
            .bind(8, std::int64_t{file->readable})
            .bind_blob(9, packed(file->tags))
            .bind_blob(10, packed(file->targets))
            .bind_blob(11, packed(file->keys));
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
