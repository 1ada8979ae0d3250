#pragma once
// The vault index on disk: one SQLite database per vault in the user's data
// folder, beside the local history, so a restart starts from what was known
// and only checks it. A database that cannot be read is started anew; the
// index never depends on it being there.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "history/sqlite_db.hpp"
#include "index/link_table.hpp"

namespace quorvane {

// <data_dir>/index/<the history database's name>: one file per vault.
std::filesystem::path index_database_path(const std::filesystem::path& data_dir, const std::filesystem::path& vault_root);

class IndexStore {
public:
    static Result<IndexStore> open(const std::filesystem::path& path);

    Result<std::vector<std::pair<std::string, IndexedFile>>> load();
    // One transaction: the files put, then the paths removed.
    Status save(const std::vector<std::pair<std::string, IndexedFile>>& put, const std::vector<std::string>& removed);

private:
    explicit IndexStore(SqliteDb db) : db_(std::move(db)) {}
    SqliteDb db_;
};

}  // namespace quorvane
