/*
 * Derives the name of a vault's history database from the vault's location. The root is first
 * brought to one canonical spelling, links resolved where possible, and then hashed, so different
 * spellings of a folder lead to the same file and a moved vault to another one.
 */
#include "history/history_location.hpp"

#include <glib.h>

#include "history/content_codec.hpp"

namespace quorvane {

namespace {

std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    // Also works when the last parts of the path do not exist yet.
    auto canonical = std::filesystem::weakly_canonical(absolute, error);
    if (error) canonical = absolute.lexically_normal();
    // "/a/b/" and "/a/b" are one folder.
    if (!canonical.has_filename() && canonical.has_parent_path() && canonical != canonical.root_path()) {
        // Not reached for the root folder, which has no filename either.
        canonical = canonical.parent_path();
    }
    return canonical;
}

}  // namespace

std::filesystem::path history_database_path(const std::filesystem::path& data_dir,
                                            const std::filesystem::path& vault_root) {
    const std::string key = resolved(vault_root).string();
    return data_dir / "history" / (hash_hex(content_hash(key)) + ".sqlite");
}

std::filesystem::path history_database_path(const std::filesystem::path& vault_root) {
    return history_database_path(resolved(std::filesystem::path(g_get_user_data_dir()) / "quorvane"), vault_root);
}

}  // namespace quorvane
