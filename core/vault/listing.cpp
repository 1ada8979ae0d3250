#include "vault/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "vault/paths.hpp"
#include "vault/task_progress.hpp"
#include "vault/temp_files.hpp"
#include "vault/vault_dir.hpp"
#include "base/utf8.hpp"

namespace quorvane {

// Children convert through this same function, which the JSON library finds by argument lookup.
// append_tree writes the same shape by hand, so a change to the keys has to be made in both.
void to_json(Json& out, const TreeNode& node) {
    // Keys in this order: name, path, type, children (folders only).
    out = Json::object();
    out["name"] = node.name;
    out["path"] = node.path;
    out["type"] = node.is_folder ? "folder" : "file";
    if (node.is_folder) out["children"] = node.children;
}

namespace {

// Recurses once per folder level. An empty folder still gets "children":[], while a file has no
// such key.
void append_tree(std::string& out, const std::vector<TreeNode>& nodes) {
    out += '[';
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TreeNode& node = nodes[i];
        if (i > 0) out += ',';
        out += "{\"name\":";
        append_json_string(out, node.name);
        out += ",\"path\":";
        append_json_string(out, node.path);
        if (node.is_folder) {
            out += ",\"type\":\"folder\",\"children\":";
            append_tree(out, node.children);
            out += '}';
        } else {
            out += ",\"type\":\"file\"}";
        }
    }
    out += ']';
}

}  // namespace

JsonText tree_json(const std::vector<TreeNode>& nodes) {
    JsonText json;
    append_tree(json.text, nodes);
    return json;
}

JsonText string_list_json(const std::vector<std::string>& items) {
    JsonText json;
    json.text += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) json.text += ',';
        append_json_string(json.text, items[i]);
    }
    json.text += ']';
    return json;
}

namespace {
// A file of exactly this size is still read; one byte more and it is ignored.
constexpr off_t kMaxIgnoreBytes = 1024 * 1024;
}  // namespace

// Any failure answers an empty list, so nothing is ignored and the listing goes on. Otherwise each
// line is trimmed, blank lines and those starting with "#" are dropped, and leading slashes are
// removed: "  /build  " becomes "build".
IgnorePatterns load_gitignore(const fs::path& root) {
    IgnorePatterns patterns;
    // Through the vault's folder, without blocking and with a bound: a
    // .gitignore that is a pipe, a link out of the vault or huge is no list.
    auto dir = VaultDir::open(root);
    if (!dir) return patterns;
    auto file = dir->open_item(".gitignore", O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    // Checks the opened descriptor rather than the name, so the file examined is the one that gets
    // read.
    if (!file || ::fstat(file->get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxIgnoreBytes) return patterns;
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    // A read may return less than asked, so it repeats until the size seen by fstat is filled. If
    // the file shrank meanwhile, the read of 0 ends the loop and the text is cut to what arrived.
    while (got < text.size()) {
        const ssize_t n = ::read(file->get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    if (!is_valid_utf8(text)) return patterns;
    std::size_t start = 0;
    // With "<=" a last line without a newline is handled like the others. After a final newline
    // this gives one more empty line, which is skipped below.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        const auto first = line.find_first_not_of(" \t\r\f\v");
        if (first != std::string_view::npos) {
            const auto last = line.find_last_not_of(" \t\r\f\v");
            line = line.substr(first, last - first + 1);
            if (line.front() != '#') {
                // A line of slashes alone becomes an empty pattern, which matches no ordinary
                // relative path.
                const auto body = line.find_first_not_of('/');
                patterns.emplace_back(body == std::string_view::npos ? std::string_view{}
                                                                     : line.substr(body));
            }
        }
        start = end + 1;
    }
    return patterns;
}

namespace {

// Matches the whole path, its tail after a slash, or any single segment. "docs/api" matches
// "old/docs/api" but not "olddocs/api", where the character before the tail is no slash; "tmp"
// matches "a/tmp/b.md" by its middle segment.
bool literal_match(std::string_view path, std::string_view pattern) {
    if (path == pattern) return true;
    if (path.size() > pattern.size() && path.ends_with(pattern) &&
        path[path.size() - pattern.size() - 1] == '/') {
        return true;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == pattern) return true;
        start = end + 1;
    }
    return false;
}

// A star counts only at the start or the end, and the start is tested first. "*.log" is a plain
// suffix test, so it also matches "a/b.log"; "draft*" is a prefix test from the vault's root, so
// it matches "draft1.md" but not "a/draft1.md". A pattern with its star elsewhere is compared
// literally.
bool pattern_matches(std::string_view path, std::string_view pattern) {
    if (pattern.find('*') != std::string_view::npos) {
        if (pattern.front() == '*') return path.ends_with(pattern.substr(1));
        if (pattern.back() == '*') return path.starts_with(pattern.substr(0, pattern.size() - 1));
    }
    return literal_match(path, pattern);
}

}  // namespace

bool is_gitignored(std::string_view path, const IgnorePatterns& patterns) {
    if (patterns.empty()) return false;
    // The patterns lost their leading slashes when loaded, so the path has to lose its own to
    // compare equal.
    const auto first = path.find_first_not_of('/');
    path = first == std::string_view::npos ? std::string_view{} : path.substr(first);
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return pattern_matches(path, p); });
}

namespace {

// The entries of a folder as the listing sees them. A save's temporary file
// whose writer was killed is ours to remove, never to show.
Result<std::vector<FolderEntry>> read_entries(int folder, bool strict) {
    auto entries = folder_entries(folder, strict);
    if (!entries) return entries;
    std::erase_if(*entries, [folder](const FolderEntry& entry) {
        // The dot test comes first, so only dot-names cost a call to is_stale_temp.
        if (entry.name.front() != '.' || !is_stale_temp(folder, entry.name)) return false;
        ::unlinkat(folder, entry.name.c_str(), 0);
        // Dropped from the listing whether or not the removal worked.
        return true;
    });
    return entries;
}

// Why a sub-folder may be left out of a listing: it is not ours to read
// (permissions), it went or became something else since its parent was read,
// or a link was swapped in for it. Any other failure (out of descriptors, a
// failing disk, no memory) would leave out notes the user has: the listing
// fails instead, and so does every command built on it.
bool may_leave_out(const Error& error) {
    return error.kind == ErrorKind::Permission || error.kind == ErrorKind::NotFound || error.kind == ErrorKind::Escapes;
}

Error unreadable_folder(const std::string& rel, const Error& cause) {
    return Error{cause.kind, "The folder \u201c" + rel + "\u201d could not be read (" + cause.message +
                                 "), so the vault could not be read in full. Close other programs, then try again."};
}

// A sub-folder, opened by name inside its parent and never through a link
// (a folder swapped for a link meanwhile fails to open instead).
Result<Fd> open_child_folder(int parent, const std::string& name) {
    Fd child(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child) {
        const int code = errno;
        if (code == ELOOP) return fail(ErrorKind::Escapes, system_error_text(code));  // a link swapped in
        return fail(system_error(code));
    }
    return child;
}

// Whether an entry is a folder itself (links are not followed). d_type
// answers without a system call on most file systems.
Result<bool> entry_is_folder(int folder, const FolderEntry& entry) {
    // A symbolic link reports DT_LNK and so counts as a file, even when it points at a folder: it
    // can be listed but is never walked into.
    if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
    struct stat st {};
    if (::fstatat(folder, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(last_system_error());
    return S_ISDIR(st.st_mode);
}

// Needs a name of at least one character. The type is not known yet at this point, so a plain file
// called "node_modules" is hidden too.
bool hidden_name(std::string_view name) { return name.front() == '.' || name == "node_modules"; }

// Vault-relative path of a child: the parent's relative path plus the name,
// which is what rel_posix gives for an entry found by walking down from the root.
std::string child_rel(const std::string& parent_rel, std::string_view name_text) {
    std::string rel;
    rel.reserve(parent_rel.size() + 1 + name_text.size());
    // An empty parent means the vault's root, whose children get no leading slash.
    if (!parent_rel.empty()) {
        rel = parent_rel;
        rel += '/';
    }
    rel += name_text;
    for (char& c : rel) {
        if (c == '\\') c = '/';
    }
    return rel;
}

// An entry as both listings see it: its name as text, its vault-relative
// path and whether it is a folder; nothing for hidden and ignored entries.
struct VisibleEntry {
    // Text for display and paths; system calls use the name in FolderEntry, since the conversion
    // may have changed bytes.
    std::string name;
    std::string rel;
    bool is_folder;
};

// Has three outcomes, so callers test two levels: an error when the type cannot be read, an empty
// optional for a hidden or ignored entry, and otherwise the entry. The name and pattern tests come
// first and spare ignored entries a possible fstatat. As the walks never enter an ignored folder,
// everything below it is left out as well.
Result<std::optional<VisibleEntry>> visible_entry(int folder, const std::string& folder_rel,
                                                  const FolderEntry& entry, const IgnorePatterns& patterns) {
    std::string name = utf8_lossy(entry.name);
    if (hidden_name(name)) return std::nullopt;
    std::string rel = child_rel(folder_rel, name);
    if (is_gitignored(rel, patterns)) return std::nullopt;
    auto folder_flag = entry_is_folder(folder, entry);
    if (!folder_flag) return fail(folder_flag.error());
    return VisibleEntry{std::move(name), std::move(rel), *folder_flag};
}

// A sub-folder that cannot be read (a root-owned lost+found, a locked trash)
// is shown empty rather than failing the whole listing; only the folder the
// walk starts from must be readable.
Result<std::vector<TreeNode>> tree_walk(int folder, const std::string& folder_rel, const IgnorePatterns& patterns,
                                        bool top) {
    auto entries = read_entries(folder, true);
    if (!entries) {
        if (top) return fail(entries.error());
        if (!may_leave_out(entries.error())) return fail(unreadable_folder(folder_rel, entries.error()));
        return std::vector<TreeNode>{};
    }
    TaskProgress::of(TaskKind::Listing).advance(entries->size());
    std::sort(entries->begin(), entries->end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });

    struct Keyed {
        TreeNode node;
        std::string lower;
    };
    std::vector<Keyed> nodes;
    nodes.reserve(entries->size());
    for (const FolderEntry& entry : *entries) {
        auto visible = visible_entry(folder, folder_rel, entry, patterns);
        if (!visible) continue;  // gone since it was listed
        if (!*visible) continue;
        TreeNode node{std::move((*visible)->name), std::move((*visible)->rel), (*visible)->is_folder, {}};
        if (node.is_folder) {
            if (auto child = open_child_folder(folder, entry.name); child) {
                auto children = tree_walk(child->get(), node.path, patterns, false);
                if (!children) return fail(children.error());
                node.children = std::move(*children);
            } else if (!may_leave_out(child.error())) {
                return fail(unreadable_folder(node.path, child.error()));
            }
        }
        std::string lower = unicode_lower(node.name);
        nodes.push_back({std::move(node), std::move(lower)});
    }
    std::stable_sort(nodes.begin(), nodes.end(), [](const Keyed& a, const Keyed& b) {
        if (a.node.is_folder != b.node.is_folder) return a.node.is_folder;
        return a.lower < b.lower;  // std::string compares as unsigned bytes
    });
    std::vector<TreeNode> result;
    result.reserve(nodes.size());
    for (auto& keyed : nodes) result.push_back(std::move(keyed.node));
    return result;
}

Status files_walk(int folder, const std::string& folder_rel, const IgnorePatterns& patterns,
                  std::vector<std::string>& list, bool top) {
    auto entries = read_entries(folder, true);
    if (!entries) {
        if (top) return fail(entries.error());
        if (!may_leave_out(entries.error())) return fail(unreadable_folder(folder_rel, entries.error()));
        return {};
    }
    for (const FolderEntry& entry : *entries) {
        auto visible = visible_entry(folder, folder_rel, entry, patterns);
        if (!visible || !*visible) continue;
        if ((*visible)->is_folder) {
            auto child = open_child_folder(folder, entry.name);
            if (!child) {
                if (may_leave_out(child.error())) continue;
                return fail(unreadable_folder((*visible)->rel, child.error()));
            }
            if (auto st = files_walk(child->get(), (*visible)->rel, patterns, list, false); !st) return st;
        } else {
            list.push_back(std::move((*visible)->rel));
        }
    }
    return {};
}

// Follows links, unlike open_child_folder, so the folder a listing starts from may itself be a
// symbolic link.
Result<Fd> open_folder(const fs::path& folder) {
    Fd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return fail(last_system_error());
    return fd;
}

}  // namespace

// Paths and patterns stay relative to `root` even when the walk starts lower: listing "notes"
// gives "notes/a.md", not "a.md".
Result<std::vector<TreeNode>> list_tree_at(const fs::path& root, const fs::path& folder,
                                           const IgnorePatterns& patterns) {
    auto fd = open_folder(folder);
    if (!fd) return fail(fd.error());
    return tree_walk(fd->get(), rel_posix(root, folder), patterns, true);
}

// Adds to `list` without clearing it. Failures can only come from the starting folder, before the
// first path is added, so a failed call leaves the list as it was.
Status list_files_at(const fs::path& root, const fs::path& folder, const IgnorePatterns& patterns,
                     std::vector<std::string>& list) {
    auto fd = open_folder(folder);
    if (!fd) return fail(fd.error());
    return files_walk(fd->get(), rel_posix(root, folder), patterns, list, true);
}

Result<ListedAt> list_files_below(const fs::path& root, std::string_view rel, const IgnorePatterns& patterns) {
    ListedAt at;
    if (rel.empty()) return at;
    auto fd = Fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return fail(last_system_error());
    std::string walked;
    for (std::size_t from = 0;;) {
        const auto slash = rel.find('/', from);
        const std::string name(rel.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
        if (name.empty() || name == "." || name == ".." || hidden_name(name)) return at;
        walked = child_rel(walked, name);
        if (is_gitignored(walked, patterns)) return at;
        if (slash == std::string_view::npos) {
            struct stat st {};
            if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return at;  // gone
            at.listed = true;
            at.folder = S_ISDIR(st.st_mode);
            if (!at.folder) return at;
            // A folder that cannot be read is listed empty, as the tree shows it.
            Fd folder(::openat(fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!folder) return at;
            if (auto listed = files_walk(folder.get(), walked, patterns, at.files, false); !listed) return fail(listed.error());
            return at;
        }
        // A folder on the way is read as the listing reads it: never through a link, and only when readable.
        Fd next(::openat(fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return at;
        fd = std::move(next);
        from = slash + 1;
    }
}

namespace {

// Creates the folder first, so a vault whose folder does not exist yet lists as empty instead of
// failing.
Result<fs::path> prepared_root(const VaultState& state) {
    auto root = state.root_of();
    if (!root) return fail(root.error());
    if (auto st = create_folder_all(*root); !st) return fail(st.error());
    return root;
}

}  // namespace

Result<std::vector<TreeNode>> list_tree(const VaultState& state) {
    // Has to outlive the walk, since tree_walk reports to the progress of this same kind. The
    // total is 0 because the number of entries is not known beforehand.
    ProgressScope listing(TaskKind::Listing);
    listing.progress().phase("list", 0);
    auto root = prepared_root(state);
    if (!root) return fail(root.error());
    return list_tree_at(*root, *root, load_gitignore(*root));
}

Result<std::vector<std::string>> list_files(const VaultState& state) {
    auto root = prepared_root(state);
    if (!root) return fail(root.error());
    std::vector<std::string> list;
    if (auto st = list_files_at(*root, *root, load_gitignore(*root), list); !st) return fail(st.error());
    // In the order of their bytes, not as the folders happen to hand out their names: every answer
    // that follows the list (backlinks, hits, the files a move rewrites) is then the same on any
    // file system, and a list kept current by its changes stays equal to one listed afresh.
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace quorvane
