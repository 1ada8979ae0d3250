#include "watcher/tree_watch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Closes a descriptor when it goes.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

long long nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

struct Child {
    std::string name;
    unsigned char type;
};

// The names in the open folder `fd`, read through a descriptor of its own so
// `fd` stays usable; empty when it cannot be read.
std::vector<Child> children_of(int fd) {
    std::vector<Child> children;
    const int listing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);  // shares the offset, which only the listing uses
    if (listing < 0) return children;
    DirHandle dir(::fdopendir(listing));
    if (!dir) {
        ::close(listing);
        return children;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!is_dot_or_dot_dot(entry->d_name)) children.push_back({entry->d_name, entry->d_type});
    }
    return children;
}

// Whether `name` in the open folder `fd` is a folder itself (links are not).
bool is_folder_entry(int fd, const Child& child) {
    if (child.type != DT_UNKNOWN) return child.type == DT_DIR;
    struct stat st {};
    return ::fstatat(fd, child.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Appends what the open folder `fd` holds, everything below it included, in
// a fixed order (names sorted per folder) so two walks of an unchanged tree
// compare equal. Links are recorded, never followed.
void snapshot_walk(int fd, const std::string& prefix, TreeWatch::Snapshot& out) {
    auto children = children_of(fd);
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.name < b.name; });
    for (const auto& child : children) {
        struct stat st {};
        if (::fstatat(fd, child.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        std::string rel = prefix.empty() ? child.name : prefix + "/" + child.name;
        out.push_back({rel, static_cast<unsigned>(st.st_mode & S_IFMT), static_cast<long long>(st.st_size),
                       nanoseconds(st.st_mtim)});
        if (!S_ISDIR(st.st_mode)) continue;
        const FdCloser sub{::openat(fd, child.name.c_str(), kFolderFlags)};
        if (sub.fd >= 0) snapshot_walk(sub.fd, rel, out);
    }
}

}  // namespace

void SeenPaths::add(std::string path, bool folder) {
    if (everything) return;
    if (files.size() + folders.size() >= kMaxSeen) {
        see_everything();
        return;
    }
    (folder ? folders : files).push_back(std::move(path));
}

void SeenPaths::merge(SeenPaths other) {
    if (other.everything) see_everything();
    for (auto& path : other.files) add(std::move(path), false);
    for (auto& path : other.folders) add(std::move(path), true);
}

void SeenPaths::see_everything() {
    everything = true;
    files.clear();
    folders.clear();
}

TreeWatch::TreeWatch(std::size_t max_watches)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), max_watches_(max_watches) {}

TreeWatch::~TreeWatch() {
    clear();
    if (fd_ >= 0) ::close(fd_);
}

void TreeWatch::retarget(const fs::path& root) {
    clear();
    // The root is the folder the user chose, by its path; below it no link is followed.
    root_fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd_ < 0) return;  // not there (yet): the next pass tries again
    const int wd = add_watch(root_fd_);
    if (wd < 0) {
        // Not even the root could be watched: the whole vault is checked by
        // polling until the watch moves again.
        if (errno == ENOSPC) {
            watched_ = root;
            limit_reached_at_ = 0;
            remember_unwatched(fs::path());
        }
        return;
    }
    struct stat st {};
    ::fstat(root_fd_, &st);
    root_wd_ = wd;
    folders_[wd] = Folder{fs::path(), st.st_dev, st.st_ino};
    watched_ = root;
    add_children(root_fd_, fs::path());
}

void TreeWatch::clear() {
    for (const auto& [wd, folder] : folders_) ::inotify_rm_watch(fd_, wd);
    seen_.see_everything();  // whatever is watched next is new to the report
    folders_.clear();
    move_halves_.clear();
    moves_.clear();
    unwatched_.clear();
    watched_.reset();
    limit_reached_at_.reset();
    root_wd_ = -1;
    if (root_fd_ >= 0) ::close(root_fd_);
    root_fd_ = -1;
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
    // A folder moved away: if it left the tree its watches go now, before
    // anything done to it where it went can count as a change in the vault.
    // (One moved within the tree was watched again at its new place above.)
    if (std::exchange(folder_moved_, false)) drop_strays();
    return changes;
}

std::vector<PathMove> TreeWatch::take_moves() {
    return std::exchange(moves_, {});
}

SeenPaths TreeWatch::take_seen() {
    return std::exchange(seen_, {});
}

std::optional<std::string> TreeWatch::relative_path(int wd, const char* name) const {
    const auto folder = folders_.find(wd);
    if (folder == folders_.end() || !watched_) return std::nullopt;
    const fs::path& rel = folder->second.rel;
    std::string path = rel.empty() ? std::string() : rel.generic_string() + "/";
    return path + name;
}

void TreeWatch::pair_move(const inotify_event& event) {
    if ((event.mask & IN_MOVED_FROM) && (event.mask & IN_ISDIR)) folder_moved_ = true;
    if (event.len == 0 || event.cookie == 0) return;
    if (event.mask & IN_MOVED_FROM) {
        if (auto from = relative_path(event.wd, event.name)) {
            move_halves_[event.cookie] = MoveHalf{std::move(*from)};
        }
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
        std::optional<Snapshot> now;
        if (const FdCloser folder{open_below_root(it->first)}; folder.fd >= 0) {
            now.emplace();
            snapshot_walk(folder.fd, "", *now);
        }
        if (!now) {
            if (it->first.empty()) {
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
        seen_.see_everything();
        return 1;
    }
    if (event.mask & IN_IGNORED) {
        folders_.erase(event.wd);
        if (event.wd == root_wd_) clear();
        return 0;
    }
    if (!(event.mask & kChangeMask)) return 0;
    // A folder dropped a moment ago may still have notifications queued: they
    // are from wherever it went, not from the vault.
    if (!folders_.contains(event.wd)) return 0;
    int changes = 1;
    if (event.wd == root_wd_ && (event.mask & (IN_MOVE_SELF | IN_DELETE_SELF))) {
        clear();  // the root went away under its name; look for it again
        return changes;
    }
    if (event.len > 0) {
        // A folder's own writes (IN_MODIFY, IN_CLOSE_WRITE) never come; its attributes decide whether it can be listed.
        if (auto path = relative_path(event.wd, event.name)) seen_.add(std::move(*path), event.mask & IN_ISDIR);
    }
    // Paired before a moved-in folder is watched again under its new path.
    if (event.mask & (IN_MOVED_FROM | IN_MOVED_TO)) pair_move(event);
    if (event.len > 0 && (event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
        // A folder created or moved in: watch it now, and count what is
        // already inside it, which was written before its watch existed.
        if (add_new_folder(event.wd, event.name)) ++changes;
    }
    return changes;
}

int TreeWatch::open_below_root(const fs::path& rel) const {
    if (root_fd_ < 0) return -1;
    // One call where the kernel has openat2: it walks the names itself and
    // refuses any link on the way, as the loop below does one name at a time.
    open_how how{};
    how.flags = static_cast<unsigned long long>(rel.empty() ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : kFolderFlags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const int fd = static_cast<int>(::syscall(SYS_openat2, root_fd_, rel.empty() ? "." : rel.c_str(), &how, sizeof how));
    if (fd >= 0 || (errno != ENOSYS && errno != EAGAIN)) return fd;  // EAGAIN: a rename raced the walk
    int current = ::fcntl(root_fd_, F_DUPFD_CLOEXEC, 0);
    for (const auto& part : rel) {
        if (current < 0) return -1;
        const int next = ::openat(current, part.c_str(), kFolderFlags);
        ::close(current);
        current = next;
    }
    return current;
}

bool TreeWatch::in_place(const Folder& folder) const {
    const FdCloser fd{open_below_root(folder.rel)};
    struct stat st {};
    return fd.fd >= 0 && ::fstat(fd.fd, &st) == 0 && st.st_dev == folder.dev && st.st_ino == folder.ino;
}

int TreeWatch::add_watch(int folder_fd) {
    if (max_watches_ > 0 && folders_.size() >= max_watches_) {
        errno = ENOSPC;
        return -1;
    }
    // Through the descriptor: the kernel watches exactly the folder opened,
    // whatever is at its path by now.
    const std::string through = "/proc/self/fd/" + std::to_string(folder_fd);
    return ::inotify_add_watch(fd_, through.c_str(), kChangeMask | IN_ONLYDIR);
}

bool TreeWatch::add_folder(int fd, const fs::path& rel) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const int wd = add_watch(fd);
    if (wd < 0) {
        if (errno != ENOSPC) return false;
        if (!limit_reached_at_) limit_reached_at_ = folders_.size();
        return remember_unwatched(rel);
    }
    const Folder folder{rel, st.st_dev, st.st_ino};
    // Opened by descriptor, the folder may have been moved out since it was
    // reached: a watch is kept only while the folder is where it was found.
    if (!in_place(folder)) {
        if (!folders_.contains(wd)) ::inotify_rm_watch(fd_, wd);
        return false;
    }
    folders_[wd] = folder;  // a folder moved within the tree keeps its wd: refresh its path
    return add_children(fd, rel);
}

bool TreeWatch::add_children(int fd, const fs::path& rel) {
    const auto children = children_of(fd);
    for (const auto& child : children) {
        if (!is_folder_entry(fd, child)) continue;
        const FdCloser sub{::openat(fd, child.name.c_str(), kFolderFlags)};
        if (sub.fd >= 0) add_folder(sub.fd, rel / child.name);  // a link or gone meanwhile: not followed
    }
    return !children.empty();
}

bool TreeWatch::add_new_folder(int parent_wd, const char* name) {
    const auto parent = folders_.find(parent_wd);
    if (parent == folders_.end()) return false;
    // Reached from the root, not through the parent's watch: the parent may
    // have left the vault, and its notifications with it.
    const Folder where = parent->second;
    const FdCloser parent_fd{open_below_root(where.rel)};
    struct stat st {};
    if (parent_fd.fd < 0 || ::fstat(parent_fd.fd, &st) != 0 || st.st_dev != where.dev || st.st_ino != where.ino) return false;
    const FdCloser child{::openat(parent_fd.fd, name, kFolderFlags)};
    if (child.fd < 0) return false;  // a link, or gone again
    return add_folder(child.fd, where.rel / name);
}

void TreeWatch::drop_strays() {
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (it->first != root_wd_ && !in_place(it->second)) {
            ::inotify_rm_watch(fd_, it->first);
            it = folders_.erase(it);
        } else {
            ++it;
        }
    }
    // Their IN_IGNORED notifications come later, for watches no longer known.
}

bool TreeWatch::remember_unwatched(const fs::path& rel) {
    const FdCloser folder{open_below_root(rel)};
    if (folder.fd < 0) return false;
    Snapshot snapshot;
    snapshot_walk(folder.fd, "", snapshot);
    const bool any = !snapshot.empty();
    unwatched_.insert_or_assign(rel, std::move(snapshot));
    return any;
}

std::optional<long> inotify_watch_limit() {
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    long limit = 0;
    if (!(in >> limit)) return std::nullopt;
    return limit;
}

}  // namespace quorvane
