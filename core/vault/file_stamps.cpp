#include "vault/file_stamps.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "vault/paths.hpp"

namespace quorvane {

namespace {

// realpath(3): every link on the way resolved, or nothing when any part is missing.
std::optional<fs::path> real_path(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return fs::path(resolved.get());
}

long long nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

std::optional<std::string> stamp_of(const fs::path& real_root, const fs::path& root, const std::string& rel) {
    // The same lexical rule as read_file first, then the resolved path must
    // still lie inside the vault: a link may point anywhere.
    const auto lexical = resolve_safe(root, rel);
    if (!lexical) return std::nullopt;
    const auto real = real_path(*lexical);
    if (!real || !within(*real, real_root)) return std::nullopt;
    struct stat st {};
    if (::stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    char text[96];
    std::snprintf(text, sizeof text, "%lld:%lld:%lld:%llu", static_cast<long long>(st.st_size),
                  nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), static_cast<unsigned long long>(st.st_ino));
    return std::string(text);
}

}  // namespace

Result<std::vector<std::optional<std::string>>> file_stamps(const VaultState& state,
                                                            const std::vector<std::string>& paths) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    std::vector<std::optional<std::string>> stamps(paths.size());
    const auto real_root = real_path(*root);
    if (!real_root) return stamps;  // no vault folder: nothing is in it
    for (std::size_t i = 0; i < paths.size(); ++i) stamps[i] = stamp_of(*real_root, *root, paths[i]);
    return stamps;
}

}  // namespace quorvane
