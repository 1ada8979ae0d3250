#pragma once
// The local history of the current vault as the disk commands keep it: the
// store is opened the first time a command needs it and again when the vault
// changes, and tended (packed, synced, trimmed) when the disk thread is idle.
// Used only from the serial disk thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "history/history_store.hpp"

namespace quorvane {

class HistoryKeeper {
public:
    // `data_dir`: the application's data folder; the history goes below it.
    // ProcessCrash: a save costs no sync of the history; idle_work's
    // checkpoint brings the versions to the disk at the next quiet moment.
    // `now_ms`: the clock trimming goes by (history_now_ms unless a test says otherwise).
    explicit HistoryKeeper(std::filesystem::path data_dir, Durability durability = Durability::ProcessCrash,
                           std::function<std::int64_t()> now_ms = nullptr);

    ~HistoryKeeper();
    HistoryKeeper(const HistoryKeeper&) = delete;
    HistoryKeeper& operator=(const HistoryKeeper&) = delete;

    // The store of the vault at `root`, opened (or reopened for another
    // vault) now when needed. A failed open is tried again next time.
    Result<HistoryStore*> store_for(const std::filesystem::path& root);

    // The vault changed: the next command opens its own history.
    void forget();

    // One small piece of upkeep for the open store, for a moment when the
    // disk thread has nothing else to do: a batch of packing (ending early
    // when `interrupted` turns true), then a checkpoint, then the trim due
    // once after each open and once a day after. Answers true while more
    // remains, false once there is nothing to do until the next command.
    bool idle_work(const std::function<bool()>& interrupted);

    // The time to stamp a version with: now, and later than every stamp
    // before, so the versions of two deletes never share a time.
    std::int64_t stamp_ms();

    // Texts packed in one idle batch.
    static constexpr std::size_t kPackBatch = 50;

private:
    std::filesystem::path data_dir_;
    Durability durability_;
    std::function<std::int64_t()> now_ms_;
    std::filesystem::path root_;
    std::optional<HistoryStore> store_;
    bool synced_ = true;               // nothing recorded since the last checkpoint
    std::optional<std::int64_t> last_trim_ms_;  // of the open store
    std::int64_t last_stamp_ms_ = 0;
};

// Milliseconds since the Unix epoch, as versions are stamped.
std::int64_t history_now_ms();

}  // namespace quorvane
