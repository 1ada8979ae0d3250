/*
 * Turns a file's status into a short text that can be compared later. file_stamps opens the vault
 * folder once and passes each path through stamp_of to stamp_text, which writes the fields.
 * same_text_stamp splits such texts again, so the field order there and the indexes it compares
 * must change together.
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

// "size:mtime:ctime:inode" split at its colons; fewer than four parts is no stamp.
bool stamp_parts(std::string_view stamp, std::string_view (&parts)[4]) {
    for (std::size_t i = 0; i < 4; ++i) {
        const auto colon = stamp.find(':');
        // The first three parts must end at a colon and the fourth must not: "1:2:3" fails at its
        // third part, "1:2:3:4:5" at its fourth.
        if ((colon == std::string_view::npos) != (i == 3)) return false;
        parts[i] = stamp.substr(0, colon);
        if (parts[i].empty()) return false;
        if (colon != std::string_view::npos) stamp.remove_prefix(colon + 1);
    }
    return true;
}

}  // namespace

std::optional<std::string> stamp_text(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    // Four 64-bit numbers of at most 20 characters, three colons and the closing zero need 84
    // bytes at most.
    char text[96];
    std::snprintf(text, sizeof text, "%lld:%lld:%lld:%llu", static_cast<long long>(st.st_size),
                  nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), static_cast<unsigned long long>(st.st_ino));
    return std::string(text);
}

bool same_text_stamp(std::string_view a, std::string_view b) {
    std::string_view left[4];
    std::string_view right[4];
    // A text that does not parse matches nothing, not even itself.
    if (!stamp_parts(a, left) || !stamp_parts(b, right)) return false;
    return left[0] == right[0] && left[1] == right[1] && left[3] == right[3];
}

namespace {

// The stamp of what `rel` names inside the vault; none for anything missing,
// not a regular file, or reached only by leaving the vault.
std::optional<std::string> stamp_of(const VaultDir& dir, const std::string& rel) {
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
    // If the vault folder cannot be opened, each path still gets an empty entry, so positions keep
    // matching the request.
    for (const auto& path : paths) stamps.push_back(dir ? stamp_of(*dir, path) : std::nullopt);
    return stamps;
}

}  // namespace quorvane
