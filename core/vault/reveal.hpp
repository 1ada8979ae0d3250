#pragma once
#include <string_view>

#include "base/result.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

// Shows the item selected in the desktop's file manager. Answers at once;
// the file manager is never waited for.
Status reveal_path(const VaultState& state, std::string_view path);

}  // namespace quorvane
