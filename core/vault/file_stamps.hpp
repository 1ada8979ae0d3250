#pragma once
// Stamps that tell the page, without reading, whether a file it holds may
// have changed on disk since it last looked.
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

// One stamp per requested vault-relative path, in the same order: an opaque
// text that differs whenever the file's content may have changed (size,
// modification and change times to the nanosecond, inode), or nothing when
// the path does not name a regular file inside the vault. Links are followed
// only while they stay inside the vault.
Result<std::vector<std::optional<std::string>>> file_stamps(const VaultState& state,
                                                            const std::vector<std::string>& paths);

}  // namespace quorvane
