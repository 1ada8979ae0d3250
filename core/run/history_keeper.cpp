#include "run/history_keeper.hpp"

#include <chrono>
#include <utility>

#include "history/history_location.hpp"

namespace quorvane {

HistoryKeeper::HistoryKeeper(std::filesystem::path data_dir, Durability durability)
    : data_dir_(std::move(data_dir)), durability_(durability) {}

Result<HistoryStore*> HistoryKeeper::store_for(const std::filesystem::path& root) {
    if (store_ && root_ == root) return &*store_;
    store_.reset();
    auto opened = HistoryStore::open(history_database_path(data_dir_, root), durability_);
    if (!opened) return fail(opened.error());
    store_.emplace(std::move(*opened));
    root_ = root;
    return &*store_;
}

void HistoryKeeper::forget() {
    store_.reset();
    root_.clear();
}

std::int64_t history_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace quorvane
