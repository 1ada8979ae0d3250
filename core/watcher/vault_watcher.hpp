#pragma once
// Watches the vault root recursively with inotify and calls back (throttled)
// whenever anything below it changes. Follows the root by itself: every
// retarget interval it compares the watched folder with the vault root.
#include <chrono>
#include <functional>
#include <thread>

#include "vault/vault_state.hpp"

namespace quorvane {

class VaultWatcher {
public:
    using Callback = std::function<void()>;

    struct Timing {
        std::chrono::milliseconds throttle{400};
        std::chrono::milliseconds retarget{2000};
    };

    // Starts the watcher thread and returns at once. `on_change` runs on that
    // thread; the host hands it on to its main loop.
    VaultWatcher(VaultState& state, Callback on_change, Timing timing);
    VaultWatcher(VaultState& state, Callback on_change) : VaultWatcher(state, std::move(on_change), Timing{}) {}
    ~VaultWatcher();

    VaultWatcher(const VaultWatcher&) = delete;
    VaultWatcher& operator=(const VaultWatcher&) = delete;

private:
    void run();

    VaultState& state_;
    Callback on_change_;
    Timing timing_;
    int stop_fd_ = -1;
    std::thread thread_;
};

}  // namespace quorvane
