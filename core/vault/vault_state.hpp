#pragma once
// The one piece of shared native state: the current vault root.
#include <filesystem>
#include <mutex>
#include <string>

#include "base/result.hpp"

namespace quorvane {

namespace fs = std::filesystem;

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";
inline constexpr const char* kFolderMissing = "That folder does not exist";

// "Quorvane" in the user's documents folder, else home, else ".".
fs::path default_vault_location();

// Creates the folder with its parents, mode 0777 less the umask.
Status create_folder_all(const fs::path& folder);

class VaultState {
public:
    // Starts at the default location, created on disk when missing
    // (failure ignored), canonical when that works.
    VaultState();
    explicit VaultState(fs::path root);

    // A copy of the root; commands take one copy at their start so a root
    // replaced meanwhile does not change a command already running. The lock
    // is held only for the copy or the replacement, never across disk work.
    Result<fs::path> root_of() const;
    Status replace_root(fs::path root);

    // Test hook: marks the lock failed, as if a holder had thrown.
    void poison_for_test();

private:
    mutable std::mutex mutex_;
    fs::path root_;
    bool poisoned_ = false;
};

Result<std::string> get_vault_path(const VaultState& state);

// Trims the text, requires an existing folder (links followed), stores and
// answers its canonical path.
Result<std::string> set_vault_path(VaultState& state, std::string_view path);

// Absolute path of a vault-relative path, which need not exist.
Result<std::string> abs_path(const VaultState& state, std::string_view path);

}  // namespace quorvane
