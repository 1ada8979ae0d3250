/*
 * Builds each stamp from metadata alone. The vault folder is opened once per call, and each path
 * is then opened under it and measured through its own descriptor, so the type check and the
 * numbers describe the same item.
 */
#include "vault/file_stamps.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "vault/paths.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

long long nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

std::optional<std::string> stamp_text(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    // Room for the longest case: four numbers of at most 20 characters, three colons and the
    // ending null make 84.
    char text[96];
    std::snprintf(text, sizeof text, "%lld:%lld:%lld:%llu", static_cast<long long>(st.st_size),
                  nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), static_cast<unsigned long long>(st.st_ino));
    return std::string(text);
}

// The stamp of what `rel` names inside the vault; none for anything missing,
// not a regular file, or reached only by leaving the vault.
std::optional<std::string> stamp_of(const VaultDir& dir, const std::string& rel) {
    // O_PATH needs no read permission on the file and does not wait on a named pipe, yet fstat
    // still works on it.
    auto file = dir.open_item(rel, O_PATH);
    if (!file) return std::nullopt;
    struct stat st {};
    if (::fstat(file->get(), &st) != 0) return std::nullopt;
    return stamp_text(st);
}

}  // namespace

Result<std::vector<std::optional<std::string>>> file_stamps(const VaultState& state,
                                                            const std::vector<std::string>& paths) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    auto dir = VaultDir::open(*root);
    std::vector<std::optional<std::string>> stamps;
    stamps.reserve(paths.size());
    // An unopenable vault folder yields an empty stamp per path, not an error, keeping results
    // aligned with `paths`.
    for (const auto& path : paths) stamps.push_back(dir ? stamp_of(*dir, path) : std::nullopt);
    return stamps;
}

}  // namespace quorvane
