#pragma once
// The local history of the current vault as the disk commands keep it: the
// store is opened the first time a command needs it and again when the vault
// changes. Used only from the serial disk thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "history/history_store.hpp"

namespace quorvane {

class HistoryKeeper {
public:
    // `data_dir`: the application's data folder; the history goes below it.
    explicit HistoryKeeper(std::filesystem::path data_dir, Durability durability = Durability::PowerLoss);

    // The store of the vault at `root`, opened (or reopened for another
    // vault) now when needed. A failed open is tried again next time.
    Result<HistoryStore*> store_for(const std::filesystem::path& root);

    // The vault changed: the next command opens its own history.
    void forget();

private:
    std::filesystem::path data_dir_;
    Durability durability_;
    std::filesystem::path root_;
    std::optional<HistoryStore> store_;
};

// Milliseconds since the Unix epoch, as versions are stamped.
std::int64_t history_now_ms();

}  // namespace quorvane
