#pragma once
// Which versions of the local history to keep as they age: every version of
// the last 7 days, then the newest of each day for 90 days, never fewer than
// the newest 20 of a note; past a size budget the oldest go first.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

inline constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

struct RetentionPolicy {
    std::int64_t keep_all_ms = 7 * kDayMs;   // every version younger than this
    std::int64_t keep_daily_ms = 90 * kDayMs;  // then one a day up to this age
    std::size_t keep_newest = 20;             // per note, whatever their age
    std::uint64_t budget_bytes = 1ull << 30;  // stored texts of one vault
};

struct AgedVersion {
    std::int64_t id = 0;  // larger is newer for the same path
    std::string path;
    std::int64_t time_ms = 0;
};

// The ids the age rules let go at `now_ms`. A day is a UTC calendar day, so
// the version kept for a day stays the same as time passes.
std::vector<std::int64_t> aged_out(std::vector<AgedVersion> versions, std::int64_t now_ms,
                                   const RetentionPolicy& policy);

// The order in which versions go when the history is over its budget: first
// those beyond each note's newest `keep_newest`, oldest first, then the rest
// oldest first. A note's newest version is never listed: whatever the budget,
// the last text of every note stays.
std::vector<std::int64_t> budget_order(std::vector<AgedVersion> versions, const RetentionPolicy& policy);

}  // namespace quorvane
