#pragma once
// The inotify side of the vault watcher: one inotify instance watching a
// folder and every folder below it. Each watched folder costs one of the
// user's inotify watches (fs.inotify.max_user_watches); folders that cannot
// be watched once that limit is reached are remembered with a snapshot of
// what they hold, for the watcher to compare every few seconds instead.
#include <sys/inotify.h>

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

    // True while some folder below the watched root could not be watched
    // because the watch limit was reached.
    bool limited() const { return !unwatched_.empty(); }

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
    int handle(const inotify_event& event);
    void pair_move(const inotify_event& event);
    // The path of `name` in the watched folder `wd`, relative to the root; nothing when unknown.
    std::optional<std::string> relative_path(int wd, const char* name) const;
    int add_watch(const fs::path& folder, unsigned mask);
    bool add_folder(const fs::path& folder);
    bool add_children(const fs::path& folder);
    // Remembers a folder the limit kept out; true when it holds anything.
    bool remember_unwatched(const fs::path& folder);

    int fd_;
    std::size_t max_watches_;
    int root_wd_ = -1;
    std::optional<fs::path> watched_;
    std::unordered_map<int, fs::path> folders_;
    std::map<fs::path, Snapshot> unwatched_;  // each folder with what it held when last looked at
    struct MoveHalf {
        std::string from;
        bool carried = false;  // already waited through one drain
    };
    std::unordered_map<std::uint32_t, MoveHalf> move_halves_;  // by cookie, waiting for their IN_MOVED_TO
    std::vector<PathMove> moves_;
};

// The user's limit on inotify watches (/proc/sys/fs/inotify/max_user_watches);
// nothing when it cannot be read.
std::optional<long> inotify_watch_limit();

}  // namespace quorvane
