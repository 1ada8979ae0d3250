#pragma once
// Moving an item of the vault to the desktop's trash (the freedesktop trash:
// the user's own, or a drive's own ".Trash-$UID" folder), from where the
// file manager can put it back.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

// Moves the item at `path` to the trash whole: a folder with everything in
// it, a link as the link (never what it points to). An item whose drive has
// no trash fails as no-trash and stays where it is; a path that leads out of
// the vault is refused as for every other command.
Status trash_path(const VaultState& state, std::string_view path);

// "“{name}” cannot be moved to the trash: its drive has no trash."
std::string no_trash_message(std::string_view name);

}  // namespace quorvane
