/*
 * Picks version ids to let go by age or by size, as plain computation on lists taken by value.
 * Both entry points sort by path with the newest first, then walk the list once with a rank that
 * restarts at every new path. aged_out answers the ids to remove, while budget_order answers a
 * sequence and leaves it to the caller how far along to go.
 */
#include "history/retention.hpp"

#include <algorithm>
#include <tuple>

namespace quorvane {

namespace {

// Newest first within each path.
void sort_by_path_newest_first(std::vector<AgedVersion>& versions) {
    std::sort(versions.begin(), versions.end(), [](const AgedVersion& a, const AgedVersion& b) {
        return std::tie(a.path, b.id) < std::tie(b.path, a.id);
    });
}

// Floor division, so times before 1970 still fall into whole days.
std::int64_t utc_day(std::int64_t time_ms) {
    // Plain division would round -1 ms to day 0; here -((1 + 86400000 - 1) / 86400000) gives day
    // -1.
    return time_ms >= 0 ? time_ms / kDayMs : -((-time_ms + kDayMs - 1) / kDayMs);
}

}  // namespace

std::vector<std::int64_t> aged_out(std::vector<AgedVersion> versions, std::int64_t now_ms,
                                   const RetentionPolicy& policy) {
    sort_by_path_newest_first(versions);
    std::vector<std::int64_t> out;
    const std::string* path = nullptr;
    std::size_t rank = 0;
    std::int64_t last_daily = 0;
    bool has_daily = false;
    for (const auto& version : versions) {
        if (!path || *path != version.path) {
            path = &version.path;
            rank = 0;
            has_daily = false;
        }
        // A version stamped later than now_ms gets a negative age, so the keep_all_ms test keeps
        // it.
        const std::int64_t age = now_ms - version.time_ms;
        const bool newest = rank++ < policy.keep_newest;
        bool keep = newest || age < policy.keep_all_ms;
        if (!keep && age < policy.keep_daily_ms) {
            // Newest first, so the first seen of a day is that day's newest.
            const std::int64_t day = utc_day(version.time_ms);
            // Of two versions 10 days old from one UTC day, both past the floor, the later sets
            // last_daily and the earlier then finds its day taken and goes.
            keep = !has_daily || day != last_daily;
        }
        if (keep && age >= policy.keep_all_ms && age < policy.keep_daily_ms) {
            // A kept version, one kept by the floor too, speaks for its day.
            last_daily = utc_day(version.time_ms);
            has_daily = true;
        }
        if (!keep) out.push_back(version.id);
    }
    return out;
}

std::vector<std::int64_t> budget_order(std::vector<AgedVersion> versions, const RetentionPolicy& policy) {
    sort_by_path_newest_first(versions);
    struct Candidate {
        bool protected_by_floor;
        std::int64_t time_ms;
        std::int64_t id;
    };
    std::vector<Candidate> candidates;
    const std::string* path = nullptr;
    std::size_t rank = 0;
    for (const auto& version : versions) {
        if (!path || *path != version.path) {
            path = &version.path;
            rank = 0;
        }
        if (rank++ == 0) continue;
        // rank is already one past this version's index: with keep_newest at 20, the 20th newest
        // is still protected and the 21st is not.
        candidates.push_back({rank <= policy.keep_newest, version.time_ms, version.id});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // false sorts before true, so versions beyond the floor go first.
        return std::tie(a.protected_by_floor, a.time_ms, a.id) < std::tie(b.protected_by_floor, b.time_ms, b.id);
    });
    std::vector<std::int64_t> out;
    out.reserve(candidates.size());
    for (const auto& candidate : candidates) out.push_back(candidate.id);
    return out;
}

}  // namespace quorvane
