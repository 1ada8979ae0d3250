#pragma once
// Where an AI proposal may write: only where the vault would list or make an
// item by its own rules. Hidden names (a ".git" folder's configuration, say),
// anything under "node_modules" or left out by the vault's .gitignore, and a
// path that leads out of the vault or, through a link, to such a place are
// refused, so a proposal can never plant a program's configuration.
#include <optional>
#include <string>
#include <string_view>

#include "vault/vault_state.hpp"

namespace quorvane {

// The refusal as the user reads it ("Refused: …"), or nothing when a proposal
// may write `rel`. Looks at the disk for links and at the root's .gitignore.
std::optional<std::string> proposal_path_refusal(const VaultState& state, std::string_view rel);

}  // namespace quorvane
