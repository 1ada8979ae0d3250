#pragma once
// Where a vault's records of unfinished work live: beside its local history
// database in the user's data folder, outside the vault, so a sync tool or
// version control never sees them and a vault copied elsewhere carries none.
#include <filesystem>

namespace quorvane {

// The record of a multi-file move (or a copy onto another drive) of the vault at `root`.
std::filesystem::path move_record_path(const std::filesystem::path& root);
// The record of the AI preview open in the vault at `root`.
std::filesystem::path preview_record_path(const std::filesystem::path& root);

}  // namespace quorvane
