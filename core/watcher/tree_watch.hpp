#pragma once
// The inotify side of the vault watcher: one inotify instance watching a
// folder and every folder below it. Each watched folder costs one of the
// user's inotify watches (fs.inotify.max_user_watches); folders that cannot
// be watched once that limit is reached are remembered with a snapshot of
// what they hold, for the watcher to compare every few seconds instead.
//
// Folders are reached by descriptor only: each is opened inside its parent
// without following links and watched through that descriptor, a new one is
// reached from the root step by step and must be the folder recorded there
// (its inode), and a folder that leaves the tree loses its watches. So a
// folder swapped for a link never leads the watch, or a listing, outside.
#include <sys/inotify.h>
#include <sys/types.h>

#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvane {

namespace fs = std::filesystem;

// An item renamed within the watched tree, both paths relative to its root
// and "/"-separated (raw bytes as the names are on disk).
struct PathMove {
    std::string from;
    std::string to;
    bool operator==(const PathMove&) const = default;
};

// The paths a report saw change, relative to the root, each to be looked at
// again with everything below it; `everything` when they could not all be
// told (lost notifications, folders only polled, or past `kMaxSeen` paths).
struct SeenPaths {
    std::vector<std::string> files;    // files, links and the like: created, written, deleted, renamed
    std::vector<std::string> folders;  // folders created, deleted, renamed, or changed in who may read them
    bool everything = false;
    static constexpr std::size_t kMaxSeen = 4096;

    void add(std::string path, bool folder);
    void merge(SeenPaths other);
    void see_everything();
    bool empty() const { return !everything && files.empty() && folders.empty(); }
};

class TreeWatch {
public:
    // `max_watches` > 0 behaves as if the system refused every watch past
    // that many, so the limit can be reached on purpose in tests.
    explicit TreeWatch(std::size_t max_watches = 0);
    ~TreeWatch();
    TreeWatch(const TreeWatch&) = delete;
    TreeWatch& operator=(const TreeWatch&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::optional<fs::path>& watched() const { return watched_; }
    std::size_t watch_count() const { return folders_.size(); }

    // Moves the watch to `root`; a failure leaves nothing watched so the next
    // pass tries again.
    void retarget(const fs::path& root);
    void clear();

    // Drains pending notifications; answers how many count as changes.
    // Renames seen whole (both halves, paired by the kernel's cookie) are
    // kept for take_moves. A half whose partner has not come yet waits one
    // more drain; a rename out of the tree (no partner) stays a plain change.
    int drain();

    // The renames paired since the last call, oldest first.
    std::vector<PathMove> take_moves();

    // The paths seen changing since the last call.
    SeenPaths take_seen();

    // True while some folder below the watched root could not be watched
    // because the watch limit was reached.
    bool limited() const { return !unwatched_.empty(); }

    // How many folders were watched when the limit was first reached for
    // this root: the limit in force for this vault, which other programs'
    // watches make smaller than the system's setting. Nothing before that.
    std::optional<std::size_t> limit_reached_at() const { return limit_reached_at_; }

    // Compares every unwatched folder (with everything below it) with its
    // last snapshot and keeps the new one; true when anything differs.
    bool poll_unwatched();

    // One entry of an unwatched folder as the periodic check compares it.
    struct Entry {
        std::string rel;  // below the unwatched folder, raw bytes
        unsigned type;    // st_mode & S_IFMT
        long long size;
        long long mtime_ns;
        bool operator==(const Entry&) const = default;
    };
    using Snapshot = std::vector<Entry>;

private:
    // A watched folder: where it is below the root, and which folder it is.
    struct Folder {
        fs::path rel;  // "" for the root
        dev_t dev = 0;
        ino_t ino = 0;
    };

    int handle(const inotify_event& event);
    void pair_move(const inotify_event& event);
    // The path of `name` in the watched folder `wd`, relative to the root; nothing when unknown.
    std::optional<std::string> relative_path(int wd, const char* name) const;
    // The folder at `rel`, opened from the root one name at a time, never
    // through a link; -1 when it is not there as a folder.
    int open_below_root(const fs::path& rel) const;
    // Whether the folder recorded for `folder` is still at its place in the tree.
    bool in_place(const Folder& folder) const;
    int add_watch(int folder_fd);
    // Watches the open folder `fd`, found at `rel`, and every folder below it.
    bool add_folder(int fd, const fs::path& rel);
    bool add_children(int fd, const fs::path& rel);
    // A folder created or moved into the watched folder `parent_wd`.
    bool add_new_folder(int parent_wd, const char* name);
    // Drops the watches of folders no longer at their place (moved out, or replaced).
    void drop_strays();
    // Remembers a folder the limit kept out; true when it holds anything.
    bool remember_unwatched(const fs::path& rel);

    int fd_;
    std::size_t max_watches_;
    int root_fd_ = -1;
    int root_wd_ = -1;
    std::optional<fs::path> watched_;
    std::optional<std::size_t> limit_reached_at_;
    bool folder_moved_ = false;  // a folder was moved away during this drain
    std::unordered_map<int, Folder> folders_;
    std::map<fs::path, Snapshot> unwatched_;  // each folder (below the root) with what it held when last looked at
    struct MoveHalf {
        std::string from;
        bool carried = false;  // already waited through one drain
    };
    std::unordered_map<std::uint32_t, MoveHalf> move_halves_;  // by cookie, waiting for their IN_MOVED_TO
    std::vector<PathMove> moves_;
    SeenPaths seen_;
};

// The system's setting for inotify watches per user, shared by all of the
// user's programs (/proc/sys/fs/inotify/max_user_watches); nothing when it
// cannot be read.
std::optional<long> inotify_watch_limit();

}  // namespace quorvane
