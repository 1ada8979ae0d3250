/*
 * Gives each data folder its own application id and keeps track of what the desktop asked to open.
 * The folder's resolved path is hashed into the id. Opened paths wait in a queue under a mutex;
 * taking them empties the queue and records the absolute ones in a set that only grows. The take
 * command answers with each path's kind, and the read command then accepts a path only if the
 * context confirms that it was opened.
 */
#include "run/launch_paths.hpp"

#include "vault/file_ops.hpp"
#include "vault/vault_dir.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace quorvane {

std::string resolved_data_dir() {
    const std::filesystem::path dir = std::filesystem::path(g_get_user_data_dir()) / "quorvane";
    std::error_code error;
    // The error_code form reports failure instead of throwing; the path as built then serves.
    const auto resolved = std::filesystem::weakly_canonical(dir, error);
    return (error ? dir : resolved).string();
}

std::uint32_t stable_hash(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        // XOR first, then multiply: the other order gives a different hash and so different ids.
        // The cast keeps bytes above 127 from being sign-extended where char is signed, and the
        // unsigned product wraps modulo 2^32.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string application_id_for(std::string_view base, std::string_view data_dir) {
    // An element of a bus name may not start with a digit: hence the letter.
    char suffix[16];
    // Zero padding keeps the suffix at ten characters, which with the final null fits the 16
    // bytes. The folder text "a", for example, hashes to e40c292c and gives ".de40c292c".
    std::snprintf(suffix, sizeof suffix, ".d%08x", static_cast<unsigned>(stable_hash(data_dir)));
    return std::string(base) + suffix;
}

OpenedKind opened_kind(const std::string& path) {
    if (!path.starts_with('/')) return OpenedKind::NotLocal;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means a parent in the path is a file, as in "/a.md/b", so nothing can exist
        // there. Since stat follows links, a dangling link is Missing too.
        return errno == ENOENT || errno == ENOTDIR ? OpenedKind::Missing : OpenedKind::Unreadable;
    }
    if (S_ISDIR(st.st_mode)) {
        // Listing a folder takes read permission, reaching its entries takes search permission.
        return ::access(path.c_str(), R_OK | X_OK) == 0 ? OpenedKind::Folder : OpenedKind::Unreadable;
    }
    if (S_ISREG(st.st_mode)) return ::access(path.c_str(), R_OK) == 0 ? OpenedKind::File : OpenedKind::Unreadable;
    return OpenedKind::Unreadable;
}

const char* opened_kind_name(OpenedKind kind) {
    switch (kind) {
        case OpenedKind::Folder: return "folder";
        case OpenedKind::File: return "file";
        case OpenedKind::Missing: return "missing";
        case OpenedKind::Unreadable: return "unreadable";
        case OpenedKind::NotLocal: return "not-local";
    }
    return "unreadable";
}

void OpenedPaths::push(std::string absolute_path) {
    const std::lock_guard lock(mutex_);
    paths_.push_back(std::move(absolute_path));
}

std::vector<std::string> OpenedPaths::take() {
    const std::lock_guard lock(mutex_);
    // Recorded under the same lock that empties the queue, so no path is answered without being
    // readable afterwards. Addresses are answered but not recorded.
    for (const auto& path : paths_) {
        if (path.starts_with('/')) handed_over_.insert(path);
    }
    return std::exchange(paths_, {});
}

bool OpenedPaths::was_handed_over(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    return handed_over_.contains(path);
}

CommandResult cmd_take_opened_paths(CommandContext& context, const Json&) {
    Json answer = Json::array();
    if (!context.take_opened_paths) return json_text(answer);  // no desktop: nothing was opened
    for (auto& path : context.take_opened_paths()) {
        // Looked up before the path is moved into the answer.
        const OpenedKind kind = opened_kind(path);
        answer.push_back({{"path", std::move(path)}, {"kind", opened_kind_name(kind)}});
    }
    return json_text(answer);
}

CommandResult cmd_read_opened_file(CommandContext& context, const Json& args) {
    const std::string path = args.at("path").get<std::string>();
    // Without a desktop there is no callback, and every path is refused.
    if (!context.was_opened || !context.was_opened(path)) return fail(ErrorKind::Escapes, kNotHandedOver);
    // The file itself, where a link to it leads; read through its folder as a vault's file is.
    std::error_code error;
    // Resolved only after the check, which compares the path as it was handed over. If "/a/n.md"
    // links to "/b/m.md", the folder opened is "/b" and the name read is "m.md".
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error) return fail(system_error(error.value()));
    auto folder = VaultDir::open(real.parent_path());
    if (!folder) return fail(folder.error());
    std::string text;
    if (auto read = read_text_into(*folder, real.filename().native(), text); !read) return fail(read.error());
    return json_text(Json(std::move(text)));
}

}  // namespace quorvane
