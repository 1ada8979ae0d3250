#pragma once
// Where a vault's local history lives: in the user's data folder, outside the
// vault, so sync tools and version control never see it.
#include <filesystem>

namespace quorvane {

// <data_dir>/history/<SHA-256 of the vault's absolute path, hex>.sqlite. The
// vault's path is made absolute and resolved as far as it exists, so two
// spellings of one folder share a history.
std::filesystem::path history_database_path(const std::filesystem::path& data_dir,
                                            const std::filesystem::path& vault_root);

// The same under this user's data folder: $XDG_DATA_HOME/quorvane, else
// ~/.local/share/quorvane, resolved as the window's own data is.
std::filesystem::path history_database_path(const std::filesystem::path& vault_root);

}  // namespace quorvane
