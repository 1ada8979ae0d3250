#pragma once
// Watches the vault root recursively with inotify and calls back (throttled)
// whenever anything below it changes, with the renames and the paths seen
// since the last report. Follows the root by itself: every
// retarget interval it compares the watched folder with the vault root.
// Folders past the user's inotify watch limit are compared with a snapshot
// every few seconds instead, and the limit is reported once per root.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vault/vault_state.hpp"
#include "watcher/tree_watch.hpp"

namespace quorvane {

// One report of changes: the renames within the vault since the last one
// (often none) and the paths seen changing.
struct ChangeReport {
    std::vector<PathMove> moves;
    SeenPaths seen;
};

class VaultWatcher {
public:
    using Callback = std::function<void(const ChangeReport& report)>;
    // The limit in force: how many folders could be watched before the
    // system refused more. Beside it the system's setting (shared by all of
    // the user's programs, so often larger), nothing when unreadable.
    struct WatchLimit {
        std::size_t watched = 0;
        std::optional<long> setting;
    };
    using LimitCallback = std::function<void(const WatchLimit& limit)>;

    // Both run on the watcher's thread; the host hands them on to its main loop.
    struct Events {
        Callback changed;
        LimitCallback watch_limited;  // once per vault root that hits the limit
    };

    struct Timing {
        std::chrono::milliseconds throttle{400};
        std::chrono::milliseconds retarget{2000};
        std::chrono::milliseconds unwatched_poll{3000};  // folders past the watch limit
    };

    struct Options {
        Timing timing;
        // > 0: behave as if the system refused every watch past this many.
        std::size_t max_watches = 0;
    };

    // Starts the watcher thread and returns at once.
    VaultWatcher(VaultState& state, Events events, Options options);
    VaultWatcher(VaultState& state, Callback on_change, Timing timing)
        : VaultWatcher(state, Events{std::move(on_change), {}}, Options{timing, 0}) {}
    VaultWatcher(VaultState& state, Callback on_change) : VaultWatcher(state, std::move(on_change), Timing{}) {}
    ~VaultWatcher();

    VaultWatcher(const VaultWatcher&) = delete;
    VaultWatcher& operator=(const VaultWatcher&) = delete;

private:
    void run();

    VaultState& state_;
    Events events_;
    Options options_;
    int stop_fd_ = -1;
    std::thread thread_;
};

// The payload of "vault-changed": `{"moves":[{"from":…,"to":…}]}` when the
// report carries renames, "null" otherwise. A rename whose name is not UTF-8
// text cannot be told exactly and is left out (the re-listing still sees it).
std::string vault_changed_payload(const std::vector<PathMove>& moves);

}  // namespace quorvane
