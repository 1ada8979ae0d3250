#pragma once
// Waiting for a live index to settle after outside changes, as its tests do.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "index/vault_index.hpp"
#include "watcher/tree_watch.hpp"

namespace quorvane::testing {

// Hands the watcher's report to the index as the host does.
inline void tell(VaultIndex& index, const SeenPaths& seen) {
    if (seen.everything) index.note_changed();
    else index.note_paths(seen.files, seen.folders);
}

// What `difference` still finds once the index has caught up with the last
// report (nullopt when nothing), asked again while a later report may still
// come, for a minute at most.
inline std::optional<std::string> difference_once_settled(VaultIndex& index,
                                                          const std::function<std::optional<std::string>()>& difference) {
    using namespace std::chrono_literals;
    std::optional<std::string> differs = "not compared";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (differs && std::chrono::steady_clock::now() < deadline) {
        if (!index.wait_current(60s)) return "the index did not catch up within a minute";
        differs = difference();
        if (differs) std::this_thread::sleep_for(50ms);
    }
    return differs;
}

}  // namespace quorvane::testing
