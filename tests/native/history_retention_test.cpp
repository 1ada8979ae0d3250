// Trimming the local history with an injected clock: which versions each
// rule keeps, the size budget, and texts no version refers to any more.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "history/history_store.hpp"
#include "history_disk.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::note_text;
using testing::on_disk;
using testing::random_bytes;
using testing::TempDir;
namespace fs = std::filesystem;

constexpr std::int64_t kHour = 60 * 60 * 1000;
// Noon UTC, so a few hours either side of a whole number of days ago stay on one UTC day.
constexpr std::int64_t kNow = 20000 * kDayMs + 12 * kHour;

struct Planned {
    std::string path;
    std::int64_t age_ms;  // how long before kNow it was recorded
};

// `count` versions of `path`, the first `first_age` ago, each `step` newer.
std::vector<Planned> series(const std::string& path, int count, std::int64_t first_age, std::int64_t step) {
    std::vector<Planned> out;
    for (int i = 0; i < count; ++i) out.push_back({path, first_age - i * step});
    return out;
}

std::vector<Planned> operator+(std::vector<Planned> a, const std::vector<Planned>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::set<int> span(int from, int to) {  // [from, to)
    std::set<int> out;
    for (int i = from; i < to; ++i) out.insert(i);
    return out;
}

std::set<int> operator|(std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

struct RecordedVersion {
    std::int64_t id;
    std::string path;
    std::string text;
};

// Records `plan` in order (each text a small edit of the note's previous
// one, so most are stored as deltas), trims at kNow and answers which of the
// planned versions are left, after checking that every one left reads back
// exactly and that no stored text is left without a version.
std::set<int> trimmed(const std::vector<Planned>& plan, const RetentionPolicy& policy,
                      const std::function<std::string(std::size_t, const Planned&)>& text_of = nullptr) {
    TempDir dir;
    const fs::path database = dir / "h.sqlite";
    auto store = HistoryStore::open(database);
    EXPECT_TRUE(store) << store.error().message;
    std::vector<RecordedVersion> recorded;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const auto seed = static_cast<std::uint32_t>(std::hash<std::string>{}(plan[i].path));
        std::string text = text_of ? text_of(i, plan[i])
                                   : "version " + std::to_string(i) + "\n" + note_text(seed, static_cast<int>(i), 2048);
        const auto id = store->record(plan[i].path, text, Origin::Typed, kNow - plan[i].age_ms);
        EXPECT_TRUE(id) << id.error().message;
        recorded.push_back({*id, plan[i].path, std::move(text)});
    }
    const auto report = store->trim(kNow, policy);
    EXPECT_TRUE(report) << report.error().message;
    std::set<int> left;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const auto text = store->text(recorded[i].id);
        if (!text) {
            EXPECT_EQ(text.error().kind, ErrorKind::NotFound);
            continue;
        }
        EXPECT_EQ(*text, recorded[i].text) << "version " << i;
        left.insert(static_cast<int>(i));
    }
    EXPECT_EQ(report->versions_removed, plan.size() - left.size());
    EXPECT_EQ(on_disk(database, "SELECT count(*) FROM versions"), static_cast<std::int64_t>(left.size()));
    EXPECT_EQ(on_disk(database, "SELECT count(*) FROM contents c WHERE NOT EXISTS "
                                "(SELECT 1 FROM versions v WHERE v.content = c.id)"),
              0)
        << "a stored text no version refers to";
    EXPECT_EQ(static_cast<std::int64_t>(report->size_bytes), on_disk(database, "SELECT sum(length(data)) FROM contents"));
    return left;
}

TEST(HistoryRetention, EachRuleKeepsWhatItPromises) {
    struct Case {
        const char* name;
        std::vector<Planned> plan;
        std::set<int> kept;
    };
    const std::vector<Case> cases = {
        {"every version of the last 7 days", series("a.md", 40, 6 * kDayMs + 23 * kHour, 4 * kHour), span(0, 40)},
        {"the newest of each day between 7 and 90 days",
         // Three a day, ten, eleven and twelve days ago, then 20 in the last hours.
         series("a.md", 3, 12 * kDayMs + 3 * kHour, kHour) + series("a.md", 3, 11 * kDayMs + 3 * kHour, kHour) +
             series("a.md", 3, 10 * kDayMs + 3 * kHour, kHour) + series("a.md", 20, 20 * kHour, kHour),
         std::set<int>{2, 5, 8} | span(9, 29)},
        {"nothing older than 90 days beyond the newest 20",
         series("a.md", 5, 100 * kDayMs, kHour) + series("a.md", 20, 20 * kHour, kHour), span(5, 25)},
        {"the newest 20 of a note, however old",
         series("a.md", 30, 230 * kDayMs, kDayMs), span(10, 30)},
        {"twenty for each note",
         series("a.md", 25, 100 * kDayMs, kHour) + series("b.md", 3, 100 * kDayMs, kHour), span(5, 28)},
        {"a version kept as one of the 20 stands for its day",
         series("a.md", 3, 10 * kDayMs + 3 * kHour, kHour) + series("a.md", 19, 19 * kHour, kHour), span(2, 22)},
    };
    for (const auto& [name, plan, kept] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(trimmed(plan, RetentionPolicy{}), kept);
    }
}

TEST(HistoryRetention, OverTheBudgetTheOldestGoFirstAndEveryNoteKeepsItsNewest) {
    // Three notes, 30 fresh versions each, interleaved in time; texts no
    // compressor shrinks, so each costs the same.
    std::vector<Planned> plan;
    for (int i = 0; i < 30; ++i) {
        for (const char* path : {"a.md", "b.md", "c.md"}) plan.push_back({path, (90 - static_cast<std::int64_t>(plan.size())) * kHour});
    }
    const auto incompressible = [](std::size_t i, const Planned&) { return random_bytes(static_cast<std::uint32_t>(i), 4096); };
    const std::uint64_t each = [&] {
        TempDir dir;
        auto store = HistoryStore::open(dir / "h.sqlite");
        (void)store->record("x.md", incompressible(0, plan[0]), Origin::Typed, 0);
        (void)store->pack();
        return *store->size_bytes();
    }();
    struct Case {
        const char* name;
        std::uint64_t budget;
        std::set<int> kept;
    };
    const std::vector<Case> cases = {
        {"under the budget nothing goes", 90 * each, span(0, 90)},
        // 75 fit: the 15 oldest go, all beyond each note's newest 20.
        {"the oldest beyond each note's 20 go first", 75 * each, span(15, 90)},
        // 50 fit: all 30 beyond the 20s, then the 10 oldest of the 20s.
        {"then the oldest of the 20s", 50 * each, span(40, 90)},
        {"never a note's newest", 1, span(87, 90)},
    };
    for (const auto& [name, budget, kept] : cases) {
        SCOPED_TRACE(name);
        RetentionPolicy policy;
        policy.budget_bytes = budget;
        EXPECT_EQ(trimmed(plan, policy, incompressible), kept);
    }
}

TEST(HistoryRetention, ATextSharedByANoteThatStaysIsKeptAndOnlyItsVersionGoes) {
    TempDir dir;
    const fs::path database = dir / "h.sqlite";
    auto store = HistoryStore::open(database);
    ASSERT_TRUE(store) << store.error().message;
    // An old version of a.md has the text b.md still has; a.md's other old
    // versions are deltas on it and on each other.
    const std::string shared = note_text(1, 0, 8192);
    ASSERT_TRUE(store->record("a.md", shared, Origin::Typed, kNow - 200 * kDayMs));
    for (int i = 1; i < 5; ++i) ASSERT_TRUE(store->record("a.md", note_text(1, i, 8192), Origin::Typed, kNow - 199 * kDayMs + i));
    std::vector<std::pair<std::int64_t, std::string>> fresh;
    for (int i = 5; i < 25; ++i) {
        std::string text = note_text(1, i, 8192);
        fresh.emplace_back(*store->record("a.md", text, Origin::Typed, kNow - kHour + i), std::move(text));
    }
    const auto b = store->record("b.md", shared, Origin::Typed, kNow);
    ASSERT_TRUE(b);
    const std::int64_t contents_before = on_disk(database, "SELECT count(*) FROM contents");
    EXPECT_EQ(contents_before, 25);
    const auto report = store->trim(kNow);
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->versions_removed, 5u);
    EXPECT_EQ(report->contents_removed, 4u);
    EXPECT_EQ(on_disk(database, "SELECT count(*) FROM contents"), contents_before - 4);
    EXPECT_EQ(store->text(*b), shared);
    for (const auto& [id, text] : fresh) EXPECT_EQ(store->text(id), text);
    // Trimming again changes nothing.
    const auto again = store->trim(kNow);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->versions_removed, 0u);
    EXPECT_EQ(again->size_bytes, report->size_bytes);
}

}  // namespace
}  // namespace quorvane
