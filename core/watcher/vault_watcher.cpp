#include "watcher/vault_watcher.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>

#include "vault/paths.hpp"
#include "watcher/change_throttle.hpp"

namespace quorvane {

namespace {

// Everything that alters an item; opening, reading and closing unchanged
// items (IN_OPEN, IN_ACCESS, IN_CLOSE_NOWRITE) stay out.
constexpr uint32_t kChangeMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_CLOSE_WRITE;

// One inotify instance and the folders it watches, keyed by descriptor.
class TreeWatch {
public:
    TreeWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~TreeWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    TreeWatch(const TreeWatch&) = delete;
    TreeWatch& operator=(const TreeWatch&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::optional<fs::path>& watched() const { return watched_; }

    // Moves the watch to `root`; a failure leaves nothing watched so the next
    // pass tries again.
    void retarget(const fs::path& root) {
        clear();
        const int wd = ::inotify_add_watch(fd_, root.c_str(), kChangeMask | IN_ONLYDIR);
        if (wd < 0) return;
        root_wd_ = wd;
        folders_[wd] = root;
        watched_ = root;
        add_children(root);
    }

    void clear() {
        for (const auto& [wd, path] : folders_) ::inotify_rm_watch(fd_, wd);
        folders_.clear();
        watched_.reset();
        root_wd_ = -1;
    }

    // Drains pending notifications; answers how many count as changes.
    int drain() {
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
        return changes;
    }

private:
    int handle(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            // Notifications were lost, folders created meanwhile among them:
            // watch the whole tree afresh and count it as a change.
            if (watched_) retarget(fs::path(*watched_));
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
        const auto folder = folders_.find(event.wd);
        if (folder != folders_.end() && event.len > 0 && (event.mask & IN_ISDIR) &&
            (event.mask & (IN_CREATE | IN_MOVED_TO))) {
            // A folder created or moved in: watch it now, and count what is
            // already inside it, which was written before its watch existed.
            if (add_folder(folder->second / event.name)) ++changes;
        }
        return changes;
    }

    // Watches `folder` and everything below it; true when it holds anything.
    bool add_folder(const fs::path& folder) {
        const int wd = ::inotify_add_watch(fd_, folder.c_str(), kChangeMask | IN_ONLYDIR | IN_DONT_FOLLOW);
        if (wd < 0) return false;
        folders_[wd] = folder;  // a folder moved within the tree keeps its wd: refresh its path
        return add_children(folder);
    }

    bool add_children(const fs::path& folder) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return false;
        bool any = false;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            any = true;
            bool is_folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                is_folder = ::lstat((folder / name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (is_folder) add_folder(folder / name);
        }
        ::closedir(dir);
        return any;
    }

    int fd_;
    int root_wd_ = -1;
    std::optional<fs::path> watched_;
    std::unordered_map<int, fs::path> folders_;
};

constexpr int kSettleMs = 10;

int milliseconds_until(ChangeThrottle::Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        when - ChangeThrottle::Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

}  // namespace

VaultWatcher::VaultWatcher(VaultState& state, Callback on_change, Timing timing)
    : state_(state), on_change_(std::move(on_change)), timing_(timing) {
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd_ < 0) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
    thread_ = std::thread([this] { run(); });
}

VaultWatcher::~VaultWatcher() {
    const uint64_t one = 1;
    if (::write(stop_fd_, &one, sizeof one) < 0) { /* the thread is woken by poll anyway */ }
    if (thread_.joinable()) thread_.join();
    ::close(stop_fd_);
}

void VaultWatcher::run() {
    using Clock = ChangeThrottle::Clock;
    ChangeThrottle throttle(timing_.throttle);
    TreeWatch watch;
    if (!watch.ok()) return;  // no notifier: the app runs on without events

    auto next_check = Clock::now();
    for (;;) {
        if (Clock::now() >= next_check) {
            // Only a copy of the root is taken under the vault lock: the walk
            // below can take seconds on a large tree, and every command needs
            // that lock.
            const auto root = state_.root_of();
            if (root && (!watch.watched() || *watch.watched() != *root)) watch.retarget(*root);
            next_check = Clock::now() + timing_.retarget;
        }
        auto wake_at = next_check;
        if (auto deadline = throttle.deadline(); deadline && *deadline < wake_at) wake_at = *deadline;

        pollfd fds[2] = {{watch.fd(), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, milliseconds_until(wake_at));
        if (ready < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) return;

        bool report = false;
        if (fds[0].revents & POLLIN) {
            // One save arrives as several notifications within microseconds;
            // a short settle lets them count as the one change they are.
            pollfd stop = {stop_fd_, POLLIN, 0};
            if (::poll(&stop, 1, kSettleMs) > 0) return;
            if (watch.drain() > 0) report = throttle.change(Clock::now());
        }
        report = throttle.due(Clock::now()) || report;
        if (report && on_change_) on_change_();
    }
}

}  // namespace quorvane
