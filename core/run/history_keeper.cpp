#include "run/history_keeper.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "history/history_location.hpp"

namespace quorvane {

HistoryKeeper::HistoryKeeper(std::filesystem::path data_dir, Durability durability,
                             std::function<std::int64_t()> now_ms)
    : data_dir_(std::move(data_dir)), durability_(durability), now_ms_(now_ms ? std::move(now_ms) : history_now_ms) {}

Result<HistoryStore*> HistoryKeeper::store_for(const std::filesystem::path& root) {
    if (store_ && root_ == root) {
        synced_ = false;  // the caller is about to record, most likely
        return &*store_;
    }
    forget();
    auto opened = HistoryStore::open(history_database_path(data_dir_, root), durability_);
    if (!opened) return fail(opened.error());
    store_.emplace(std::move(*opened));
    root_ = root;
    synced_ = false;
    return &*store_;
}

HistoryKeeper::~HistoryKeeper() { forget(); }

void HistoryKeeper::forget() {
    // What waits in the spool goes into the database now; should that fail,
    // the next open takes it.
    if (store_) static_cast<void>(store_->ingest());
    store_.reset();
    root_.clear();
    last_trim_ms_.reset();
    synced_ = true;
}

bool HistoryKeeper::idle_work(const std::function<bool()>& interrupted) {
    if (!store_) return false;
    // Packing first: trimming measures the budget in packed texts.
    const auto packed = store_->pack(kPackBatch, interrupted);
    if (!packed) return false;  // tried again after the next command
    if (*packed > 0) return true;
    if (!synced_) {
        // What was recorded since the last time goes to the disk for good
        // (the log may be synced at checkpoints only, off the save path). A
        // failed checkpoint is tried again after the next command.
        synced_ = store_->checkpoint().has_value();
        return synced_;
    }
    const std::int64_t now = now_ms_();
    if (!last_trim_ms_ || now - *last_trim_ms_ >= kDayMs) {
        // Due again in a day whether it succeeds or not: a failing trim is
        // not retried in a loop, and the next open tries it anyway.
        last_trim_ms_ = now;
        static_cast<void>(store_->trim(now));
        synced_ = false;
        return true;
    }
    return false;
}

std::int64_t HistoryKeeper::stamp_ms() {
    last_stamp_ms_ = std::max(history_now_ms(), last_stamp_ms_ + 1);
    return last_stamp_ms_;
}

std::int64_t history_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace quorvane
