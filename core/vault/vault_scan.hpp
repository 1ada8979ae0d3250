#pragma once
// Reading many of the vault's files at once, across cores, for the search,
// the links records and the link rewriting on a move. Every file is read
// afresh from disk, exactly as read_file would read it.
#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault/vault_dir.hpp"
#include "vault/vault_state.hpp"

namespace quorvane {

// The vault as a scan starts from it: its folder, and its files as list_files answers them, in byte order.
struct ListedVault {
    VaultDir dir;
    std::vector<std::string> files;
};
Result<ListedVault> list_vault(const VaultState& state);

struct ScanOptions {
    // Which files of the list to read; all when empty.
    std::function<bool(std::string_view path)> wanted;
    // Asked between files: true ends the scan early.
    std::function<bool()> stop;
    // Reading threads; 0 means one per core.
    unsigned threads = 0;
};

// Calls `visit(index, text)` for each wanted file of `files` that reads as
// text (a file read_file would refuse is passed over), from several threads
// at once and in no particular order: `visit` must be safe to call
// concurrently. Answers false when `stop` ended the scan early.
bool scan_text_files(const VaultDir& dir, const std::vector<std::string>& files,
                     const std::function<void(std::size_t index, std::string_view text)>& visit,
                     const ScanOptions& options = {});
// The same, with each file's status as it was opened (for its stamp).
bool scan_text_files(const VaultDir& dir, const std::vector<std::string>& files,
                     const std::function<void(std::size_t index, std::string_view text, const struct stat& status)>& visit,
                     const ScanOptions& options = {});

}  // namespace quorvane
