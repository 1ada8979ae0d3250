#pragma once
// Stamps that tell the page, without reading, whether a file it holds may
// have changed on disk since it last looked.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

// One stamp per requested vault-relative path, in the same order: an opaque
// text that differs whenever the file's content may have changed (size,
// modification and change times to the nanosecond, inode), or nothing when
// the path does not name a regular file inside the vault. Links are followed
// only while they stay inside the vault.
// The stamp of a file's status as file_stamps answers it; nothing for anything but a regular file.
std::optional<std::string> stamp_text(const struct stat& st);

// Whether two stamps speak of the same text: the same inode, size and
// modification time. The change time is left out: a new hard link or a
// change of permissions moves it without touching a byte.
bool same_text_stamp(std::string_view a, std::string_view b);

Result<std::vector<std::optional<std::string>>> file_stamps(const VaultState& state,
                                                            const std::vector<std::string>& paths);

}  // namespace quorvane
