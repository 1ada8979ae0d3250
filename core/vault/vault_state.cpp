/*
 * Holds the current vault root behind a mutex and answers the commands that read, change or build
 * on it. A new root is checked and made canonical before the lock is taken to store it; readers
 * take a copy under the lock and do their disk work on that copy. Once the state is poisoned, both
 * reading and replacing fail.
 */
#include "vault/vault_state.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>

#include "vault/paths.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {

// GLib may answer null for the documents folder when none is configured, so the home folder comes
// next, then the working folder.
fs::path default_vault_location() {
    fs::path base;
    if (const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); docs && *docs) {
        base = docs;
    } else if (const char* home = g_get_home_dir(); home && *home) {
        base = home;
    } else {
        base = ".";
    }
    return base / "Quorvane";
}

Status create_folder_all(const fs::path& folder) {
    // mkdir honours the umask, which fs::create_directories also does, but
    // it gives no errno-shaped text; walk the parents ourselves.
    std::error_code ec;
    // Ends the recursion at the first ancestor that exists; "/" is its own parent and a relative
    // path runs out of parents, which the test below covers.
    if (fs::is_directory(folder, ec)) return {};
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (auto st = create_folder_all(parent); !st) return st;
    }
    // EEXIST is let through because another process may have made the folder meanwhile. A plain
    // file of that name gives EEXIST too, so the next line looks again and answers ENOTDIR.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return fail(last_system_error());
    if (!fs::is_directory(folder, ec)) return fail(system_error(ENOTDIR));
    return {};
}

VaultState::VaultState() {
    fs::path location = default_vault_location();
    (void)create_folder_all(location);
    // If canonical fails, for instance because the folder could not be made, the plain location is
    // kept.
    std::error_code ec;
    fs::path canonical = fs::canonical(location, ec);
    root_ = ec ? location : canonical;
}

VaultState::VaultState(fs::path root) : root_(std::move(root)) {}

Result<fs::path> VaultState::root_of() const {
    std::lock_guard lock(mutex_);
    if (poisoned_) return fail(kPoisonedLock);
    return root_;
}

Status VaultState::replace_root(fs::path root) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return fail(kPoisonedLock);
    root_ = std::move(root);
    return {};
}

void VaultState::poison_for_test() {
    std::lock_guard lock(mutex_);
    poisoned_ = true;
}

Result<std::string> get_vault_path(const VaultState& state) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    return path_text(*root);
}

Result<std::string> set_vault_path(VaultState& state, std::string_view path) {
    const auto first = path.find_first_not_of(" \t\n\r\f\v");
    // Empty or all-blank text has no first character to keep and counts as a missing folder.
    if (first == std::string_view::npos) return fail(ErrorKind::NotFound, kFolderMissing);
    const auto last = path.find_last_not_of(" \t\n\r\f\v");
    const std::string trimmed(path.substr(first, last - first + 1));
    // System calls stop at a NUL, so "/a\0b" would be looked up as "/a".
    if (trimmed.find('\0') != std::string::npos) return fail(ErrorKind::NotFound, kFolderMissing);
    std::error_code ec;
    if (!fs::is_directory(trimmed, ec)) return fail(ErrorKind::NotFound, kFolderMissing);
    fs::path canonical = fs::canonical(trimmed, ec);
    if (ec) return fail(system_error(ec.value()));
    if (auto st = state.replace_root(canonical); !st) return fail(st.error());
    return path_text(canonical);
}

Result<std::string> abs_path(const VaultState& state, std::string_view path) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    // Two checks must pass: this one on the path as written, then locate on disk, which also
    // accepts names that do not exist yet.
    auto resolved = resolve_safe(*root, path);
    if (!resolved) return fail(resolved.error());
    // Answered as the path reads, once its real location is known to be inside.
    auto dir = VaultDir::open(*root);
    if (!dir) return fail(dir.error());
    if (auto real = dir->locate(path); !real) return fail(real.error());
    return path_text(*resolved);
}

}  // namespace quorvane
