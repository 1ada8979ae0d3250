#pragma once
// Taking back folders that were made for a file which is now gone again (an
// AI proposal's new file, reverted): each is removed only while it is empty,
// and only where it lies in the vault by its own names, no link on the way.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

// Removes each of `folders` (vault-relative) that is an empty folder now,
// innermost first whatever their order, and answers those removed. A folder
// that holds anything (even a hidden file), is gone already, is a link, lies
// under a link, is the vault itself or names a place outside is left alone
// without a word: the emptiness check is the kernel's own (rmdir), so a file
// arriving meanwhile keeps its folder. Fails only when the vault folder
// cannot be opened.
Result<std::vector<std::string>> remove_empty_folders(const VaultState& state, std::vector<std::string> folders);

}  // namespace quorvane
