#include "watcher/tree_watch.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <utility>

namespace quorvane {

namespace {

// Everything that alters an item; opening, reading and closing unchanged
// items (IN_OPEN, IN_ACCESS, IN_CLOSE_NOWRITE) stay out.
constexpr uint32_t kChangeMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_CLOSE_WRITE;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

long long nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

// Appends what `folder` holds, everything below it included, in a fixed
// order (names sorted per folder) so two walks of an unchanged tree compare
// equal. Links are recorded, never followed.
void snapshot_walk(const fs::path& folder, const std::string& prefix, TreeWatch::Snapshot& out) {
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!is_dot_or_dot_dot(entry->d_name)) names.emplace_back(entry->d_name);
    }
    dir.reset();
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        struct stat st {};
        if (::lstat((folder / name).c_str(), &st) != 0) continue;  // gone meanwhile
        std::string rel = prefix.empty() ? name : prefix + "/" + name;
        const bool is_folder = S_ISDIR(st.st_mode);
        out.push_back({rel, static_cast<unsigned>(st.st_mode & S_IFMT), static_cast<long long>(st.st_size),
                       nanoseconds(st.st_mtim)});
        if (is_folder) snapshot_walk(folder / name, rel, out);
    }
}

// Nothing when the folder itself is gone.
std::optional<TreeWatch::Snapshot> snapshot_of(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    TreeWatch::Snapshot snapshot;
    snapshot_walk(folder, "", snapshot);
    return snapshot;
}

}  // namespace

TreeWatch::TreeWatch(std::size_t max_watches)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), max_watches_(max_watches) {}

TreeWatch::~TreeWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void TreeWatch::retarget(const fs::path& root) {
    clear();
    const int wd = add_watch(root, kChangeMask | IN_ONLYDIR);
    if (wd < 0) {
        // Not even the root could be watched: the whole vault is checked by
        // polling until the watch moves again.
        if (errno == ENOSPC) {
            watched_ = root;
            remember_unwatched(root);
        }
        return;
    }
    root_wd_ = wd;
    folders_[wd] = root;
    watched_ = root;
    add_children(root);
}

void TreeWatch::clear() {
    for (const auto& [wd, path] : folders_) ::inotify_rm_watch(fd_, wd);
    folders_.clear();
    move_halves_.clear();
    moves_.clear();
    unwatched_.clear();
    watched_.reset();
    root_wd_ = -1;
}

int TreeWatch::drain() {
    alignas(inotify_event) char buffer[64 * 1024];
    int changes = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            changes += handle(*event);
            p += sizeof(inotify_event) + event->len;
        }
    }
    // A half left over from the drain before has had its chance: it was a
    // move out of the tree, already counted as a change.
    for (auto it = move_halves_.begin(); it != move_halves_.end();) {
        if (it->second.carried) {
            it = move_halves_.erase(it);
        } else {
            it->second.carried = true;
            ++it;
        }
    }
    return changes;
}

std::vector<PathMove> TreeWatch::take_moves() {
    return std::exchange(moves_, {});
}

std::optional<std::string> TreeWatch::relative_path(int wd, const char* name) const {
    const auto folder = folders_.find(wd);
    if (folder == folders_.end() || !watched_) return std::nullopt;
    const fs::path rel = folder->second.lexically_relative(*watched_);
    if (rel.empty() || rel.native().starts_with("..")) return std::nullopt;
    std::string path = rel == "." ? std::string() : rel.generic_string() + "/";
    return path + name;
}

void TreeWatch::pair_move(const inotify_event& event) {
    if (event.len == 0 || event.cookie == 0) return;
    if (event.mask & IN_MOVED_FROM) {
        if (auto from = relative_path(event.wd, event.name)) move_halves_[event.cookie] = MoveHalf{std::move(*from)};
        return;
    }
    const auto half = move_halves_.find(event.cookie);
    if (half == move_halves_.end()) return;  // moved in from outside: a creation
    auto to = relative_path(event.wd, event.name);
    if (to && *to != half->second.from) {
        // Two names swapped in one step (RENAME_EXCHANGE, as a save puts its new text in place) come as two
        // renames, each undoing the other: what is at each path changed, but nothing went anywhere.
        if (!moves_.empty() && moves_.back().from == *to && moves_.back().to == half->second.from) {
            moves_.pop_back();
        } else {
            moves_.push_back({std::move(half->second.from), std::move(*to)});
        }
    }
    move_halves_.erase(half);
}

bool TreeWatch::poll_unwatched() {
    bool changed = false;
    for (auto it = unwatched_.begin(); it != unwatched_.end();) {
        auto now = snapshot_of(it->first);
        if (!now) {
            if (watched_ && it->first == *watched_) {
                clear();  // the root itself went away; look for it again
                return true;
            }
            // Gone, or moved: a folder that reappears in a watched folder is
            // tried again (and remembered again when the limit still holds).
            changed = true;
            it = unwatched_.erase(it);
            continue;
        }
        if (*now != it->second) {
            changed = true;
            it->second = std::move(*now);
        }
        ++it;
    }
    return changed;
}

int TreeWatch::handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
        // Notifications were lost, folders created meanwhile among them:
        // watch the whole tree afresh and count it as a change.
        if (watched_) retarget(fs::path(*watched_));  // pending halves go: their partners may be lost
        return 1;
    }
    if (event.mask & IN_IGNORED) {
        folders_.erase(event.wd);
        if (event.wd == root_wd_) clear();
        return 0;
    }
    if (!(event.mask & kChangeMask)) return 0;
    int changes = 1;
    if (event.wd == root_wd_ && (event.mask & (IN_MOVE_SELF | IN_DELETE_SELF))) {
        clear();  // the root went away under its name; look for it again
        return changes;
    }
    // Paired before a moved-in folder is watched again under its new path.
    if (event.mask & (IN_MOVED_FROM | IN_MOVED_TO)) pair_move(event);
    const auto folder = folders_.find(event.wd);
    if (folder != folders_.end() && event.len > 0 && (event.mask & IN_ISDIR) &&
        (event.mask & (IN_CREATE | IN_MOVED_TO))) {
        // A folder created or moved in: watch it now, and count what is
        // already inside it, which was written before its watch existed.
        if (add_folder(folder->second / event.name)) ++changes;
    }
    return changes;
}

int TreeWatch::add_watch(const fs::path& folder, unsigned mask) {
    if (max_watches_ > 0 && folders_.size() >= max_watches_) {
        errno = ENOSPC;
        return -1;
    }
    return ::inotify_add_watch(fd_, folder.c_str(), mask);
}

bool TreeWatch::add_folder(const fs::path& folder) {
    const int wd = add_watch(folder, kChangeMask | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) return errno == ENOSPC && remember_unwatched(folder);
    folders_[wd] = folder;  // a folder moved within the tree keeps its wd: refresh its path
    return add_children(folder);
}

bool TreeWatch::add_children(const fs::path& folder) {
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir) return false;
    bool any = false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (is_dot_or_dot_dot(name)) continue;
        any = true;
        bool is_folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            is_folder = ::lstat((folder / name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (is_folder) add_folder(folder / name);
    }
    return any;
}

bool TreeWatch::remember_unwatched(const fs::path& folder) {
    auto snapshot = snapshot_of(folder);
    if (!snapshot) return false;
    const bool any = !snapshot->empty();
    unwatched_.insert_or_assign(folder, std::move(*snapshot));
    return any;
}

std::optional<long> inotify_watch_limit() {
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    long limit = 0;
    if (!(in >> limit)) return std::nullopt;
    return limit;
}

}  // namespace quorvane
