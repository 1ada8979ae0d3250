#include "vault/empty_folders.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "vault/paths.hpp"
#include "vault/vault_dir.hpp"

namespace quorvane {

namespace {

// The folder holding `lex`'s last name, reached from the vault's folder one
// real folder at a time (no link followed), or none.
Fd parent_by_own_names(int root, const fs::path& lex) {
    Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (const auto& part : lex.parent_path()) {
        if (!current) return current;
        current = Fd(::openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

}  // namespace

Result<std::vector<std::string>> remove_empty_folders(const VaultState& state, std::vector<std::string> folders) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    auto dir = VaultDir::open(*root);
    if (!dir) return fail(dir.error());

    std::vector<fs::path> paths;
    for (const auto& folder : folders) {
        auto lex = dir->lexical(folder);
        if (lex && !lex->empty()) paths.push_back(std::move(*lex));
    }
    // Innermost first: a folder's made subfolder must go before it can be empty.
    const auto depth = [](const fs::path& path) { return std::distance(path.begin(), path.end()); };
    std::sort(paths.begin(), paths.end(), [&](const fs::path& a, const fs::path& b) {
        const auto da = depth(a), db = depth(b);
        return da != db ? da > db : a < b;
    });
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

    std::vector<std::string> removed;
    for (const auto& path : paths) {
        const Fd parent = parent_by_own_names(dir->fd(), path);
        if (!parent) continue;
        // rmdir refuses a link (ENOTDIR), a file, and a folder with anything in it.
        if (::unlinkat(parent.get(), path.filename().c_str(), AT_REMOVEDIR) == 0) removed.push_back(path.generic_string());
    }
    return removed;
}

}  // namespace quorvane
