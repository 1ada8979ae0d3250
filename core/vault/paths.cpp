/*
 * Handles paths as text only, so symbolic links go unnoticed here. A path from outside is cleaned,
 * joined to the root and normalised, then must pass a component-wise comparison with the
 * normalised root.
 */
#include "vault/paths.hpp"

#include <cerrno>

#include "base/utf8.hpp"

namespace quorvane {

fs::path normalize(const fs::path& path) {
    fs::path result;
    std::size_t names = 0;  // name components in `result`, so ".." never eats the root
    for (const auto& part : path) {
        const auto& text = part.native();
        if (text.empty() || text == ".") continue;
        if (text == "..") {
            // With no name left to drop, ".." is ignored: "/../a" becomes "/a" and "a/../../b"
            // becomes "b".
            if (names > 0) {
                result = result.parent_path();
                --names;
            }
            continue;
        }
        if (part == path.root_directory() && result.empty()) {
            result = part;
            continue;
        }
        result /= part;
        ++names;
    }
    return result;
}

bool within(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b) {
        if (b->empty()) continue;  // trailing separator of the base
        if (p == path.end() || *p != *b) return false;
        ++p;
    }
    return true;
}

Result<fs::path> resolve_safe(const fs::path& root, std::string_view rel) {
    // A NUL would cut the path short at the system call, after the
    // containment test had looked at the whole text.
    if (rel.find('\0') != std::string_view::npos) return fail(system_error(EINVAL));
    std::string cleaned(rel);
    for (char& c : cleaned) {
        if (c == '\\') c = '/';
    }
    // Joining a path that starts with '/' would replace the root altogether, so leading slashes go
    // first. A path of slashes alone becomes empty and means the root itself.
    const auto first = cleaned.find_first_not_of('/');
    cleaned.erase(0, first == std::string::npos ? cleaned.size() : first);
    const fs::path candidate = normalize(cleaned.empty() ? root : root / cleaned);
    // Both sides must be normalised before they are compared. With root /v, "a/../../x" becomes /x
    // and is refused.
    const fs::path base = normalize(root);
    if (!within(candidate, base)) return fail(ErrorKind::Escapes, kPathEscapes);
    return candidate;
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

std::string rel_posix(const fs::path& root, const fs::path& path) {
    std::string text;
    if (within(path, root)) {
        fs::path rest;
        auto p = path.begin();
        // within() has matched these components already, so `p` cannot run past its end. A path
        // equal to the root gives empty text.
        for (auto b = root.begin(); b != root.end(); ++b) {
            if (!b->empty()) ++p;
        }
        for (; p != path.end(); ++p) {
            if (!p->empty()) rest /= *p;
        }
        text = path_text(rest);
    } else {
        text = path_text(path);
    }
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

}  // namespace quorvane
