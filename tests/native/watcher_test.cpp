#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <optional>
#include <mutex>
#include <thread>

#include "temp_dir.hpp"
#include "vault/vault_state.hpp"
#include "watcher/change_throttle.hpp"
#include "watcher/tree_watch.hpp"
#include "watcher/vault_watcher.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TempDir;
using testing::write_text;

TEST(ChangeThrottle, ReportsTheLeadingEdgeAndOneCatchUpForDroppedChanges) {
    const auto t0 = Clock::now();
    ChangeThrottle throttle(400ms, t0);
    EXPECT_TRUE(throttle.change(t0));  // the first change is always reported
    EXPECT_FALSE(throttle.deadline());
    EXPECT_FALSE(throttle.change(t0 + 50ms));
    EXPECT_FALSE(throttle.change(t0 + 100ms));
    EXPECT_EQ(*throttle.deadline(), t0 + 400ms);
    EXPECT_FALSE(throttle.due(t0 + 399ms));
    EXPECT_TRUE(throttle.due(t0 + 400ms));
    EXPECT_FALSE(throttle.due(t0 + 900ms));  // only one catch-up
    EXPECT_TRUE(throttle.change(t0 + 900ms));
}


// A vault of `folders` top-level folders, each holding a nested folder with a note.
void make_folders(const fs::path& root, int folders) {
    for (int i = 0; i < folders; ++i) write_text(root / ("f" + std::to_string(i)) / "inner" / "n.md", "note");
}

TEST(TreeWatch, WatchesFoldersUpToTheLimitAndChecksTheRestBySnapshot) {
    TempDir dir;
    make_folders(dir.path(), 4);  // the root and 8 folders below it
    struct Case {
        std::size_t max_watches;
        std::size_t watched;
        bool limited;
    };
    for (const Case c : {Case{0, 9, false}, Case{9, 9, false}, Case{8, 8, true}, Case{3, 3, true}, Case{1, 1, true}}) {
        TreeWatch watch(c.max_watches);
        ASSERT_TRUE(watch.ok());
        watch.retarget(dir.path());
        EXPECT_EQ(watch.watch_count(), c.watched) << "max " << c.max_watches;
        EXPECT_EQ(watch.limited(), c.limited) << "max " << c.max_watches;
        EXPECT_FALSE(watch.poll_unwatched()) << "nothing changed, max " << c.max_watches;
    }
}

TEST(TreeWatch, ThePeriodicCheckSeesEveryKindOfChangeInsideUnwatchedFolders) {
    TempDir dir;
    make_folders(dir.path(), 2);
    TreeWatch watch(1);  // the root alone
    watch.retarget(dir.path());
    ASSERT_TRUE(watch.limited());
    const fs::path deep = dir / "f1" / "inner";
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"same size, new time", [&] {
             write_text(deep / "n.md", "NOTE");
             fs::last_write_time(deep / "n.md", fs::last_write_time(deep / "n.md") + 1s);
         }},
        {"longer", [&] { write_text(deep / "n.md", "a longer note"); }},
        {"new file", [&] { write_text(deep / "m.md", ""); }},
        {"renamed", [&] { fs::rename(deep / "m.md", deep / "k.md"); }},
        {"new folder", [&] { fs::create_directories(deep / "deeper/still"); }},
        {"deleted", [&] { fs::remove(deep / "k.md"); }},
        {"link", [&] { fs::create_symlink("n.md", deep / "l.md"); }},
        {"folder removed", [&] { fs::remove_all(dir / "f0"); }},
    };
    for (const auto& [name, change] : changes) {
        change();
        EXPECT_TRUE(watch.poll_unwatched()) << name;
        EXPECT_FALSE(watch.poll_unwatched()) << name << ": reported twice";
    }
}

// Records when the watcher reported, and lets a test wait for reports.
class EventLog {
public:
    void record() {
        std::lock_guard lock(mutex_);
        times_.push_back(Clock::now());
        changed_.notify_all();
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return times_.size();
    }
    std::vector<Clock::time_point> times() {
        std::lock_guard lock(mutex_);
        return times_;
    }
    bool wait_for_count(std::size_t n, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return times_.size() >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> times_;
};

class WatcherTest : public ::testing::Test {
protected:
    TempDir dir;
    VaultState state{dir.path()};
    EventLog log;

    std::unique_ptr<VaultWatcher> start() {
        return std::make_unique<VaultWatcher>(state, [this] { log.record(); });
    }
    // Writes a probe until the watcher reports it, then waits out the window,
    // so a test starts from a quiet, watched vault.
    void wait_until_watched(const fs::path& folder) {
        for (int i = 0; i < 40; ++i) {
            const auto before = log.count();
            write_text(folder / ".probe", std::to_string(i));
            if (log.wait_for_count(before + 1, 250ms)) break;
        }
        std::this_thread::sleep_for(1000ms);
    }
};

TEST_F(WatcherTest, TheFirstChangeAfterStartIsReported) {
    auto watcher = start();
    std::this_thread::sleep_for(100ms);  // the first pass watches the root right away
    write_text(dir / "a.md", "x");
    EXPECT_TRUE(log.wait_for_count(1, 1000ms));
}

TEST_F(WatcherTest, ABurstGivesALeadingEventAndOneCatchUpAfterItsLastChange) {
    auto watcher = start();
    wait_until_watched(dir.path());
    const auto before = log.count();
    Clock::time_point last_write;
    for (int i = 0; i < 10; ++i) {
        write_text(dir / ("burst" + std::to_string(i) + ".md"), "x");
        last_write = Clock::now();
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(1200ms);
    const auto times = log.times();
    const auto events = times.size() - before;
    EXPECT_GE(events, 1u);
    EXPECT_LE(events, 2u);
    EXPECT_GE(times.back(), last_write);  // the burst's last change is covered by a report
}

TEST_F(WatcherTest, ChangesHalfASecondApartGiveTwoEvents) {
    auto watcher = start();
    wait_until_watched(dir.path());
    const auto before = log.count();
    write_text(dir / "one.md", "1");
    std::this_thread::sleep_for(500ms);
    write_text(dir / "two.md", "2");
    std::this_thread::sleep_for(900ms);
    EXPECT_EQ(log.count() - before, 2u);
}

TEST_F(WatcherTest, HiddenFoldersCountAndReadsAloneDoNot) {
    write_text(dir / ".git/HEAD", "ref");
    write_text(dir / "note.md", "text");
    auto watcher = start();
    wait_until_watched(dir.path());
    auto before = log.count();
    {
        std::ifstream in(dir / "note.md");
        std::string text;
        in >> text;
    }
    (void)fs::exists(dir / "note.md");
    (void)testing::names_in(dir.path());
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(log.count(), before) << "a read was reported as a change";
    write_text(dir / ".git/HEAD", "other");
    EXPECT_TRUE(log.wait_for_count(before + 1, 1000ms));
}

TEST_F(WatcherTest, AFileWrittenIntoABrandNewNestedFolderCountsAndIsWatched) {
    auto watcher = start();
    wait_until_watched(dir.path());
    const auto before = log.count();
    fs::create_directories(dir / "new/deep/er");
    write_text(dir / "new/deep/er/n.md", "first");
    const auto written = Clock::now();
    std::this_thread::sleep_for(1000ms);
    const auto times = log.times();
    ASSERT_GT(times.size(), before);
    EXPECT_GE(times.back(), written - 20ms);
    const auto quiet = log.count();
    write_text(dir / "new/deep/er/n.md", "second");
    EXPECT_TRUE(log.wait_for_count(quiet + 1, 1000ms)) << "the new nested folder is not watched";
}

TEST_F(WatcherTest, FollowsTheVaultRootToANewFolder) {
    TempDir other;
    auto watcher = start();
    wait_until_watched(dir.path());
    ASSERT_TRUE(set_vault_path(state, other.path().string()));
    std::this_thread::sleep_for(2500ms);  // one retarget pass
    auto before = log.count();
    write_text(dir / "old.md", "x");
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(log.count(), before) << "the old vault is still watched";
    write_text(other / "new.md", "x");
    EXPECT_TRUE(log.wait_for_count(before + 1, 1000ms));
}

TEST_F(WatcherTest, AMissingRootIsWatchedOnceItExists) {
    VaultState missing{dir / "later"};
    EventLog missing_log;
    VaultWatcher watcher(missing, [&] { missing_log.record(); });
    std::this_thread::sleep_for(300ms);
    fs::create_directories(dir / "later");
    std::this_thread::sleep_for(2500ms);  // retried on the next pass
    EXPECT_EQ(missing_log.count(), 0u);
    write_text(dir / "later/n.md", "x");
    EXPECT_TRUE(missing_log.wait_for_count(1, 1000ms));
}

// A watcher whose limit is lowered on purpose, recording both events.
class WatchLimitTest : public WatcherTest {
protected:
    EventLog limits;
    std::mutex limit_mutex;
    std::vector<std::optional<long>> limit_values;

    std::unique_ptr<VaultWatcher> start_limited(std::size_t max_watches) {
        VaultWatcher::Options options{.timing = {.throttle = 400ms, .retarget = 300ms, .unwatched_poll = 100ms},
                                      .max_watches = max_watches};
        VaultWatcher::Events events{.changed = [this] { log.record(); },
                                    .watch_limited =
                                        [this](std::optional<long> limit) {
                                            {
                                                std::lock_guard lock(limit_mutex);
                                                limit_values.push_back(limit);
                                            }
                                            limits.record();
                                        }};
        return std::make_unique<VaultWatcher>(state, std::move(events), options);
    }
};

// Read here on its own, to compare with what the watcher reports.
std::optional<long> system_watch_limit() {
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    long value = 0;
    if (in >> value) return value;
    return std::nullopt;
}

TEST_F(WatchLimitTest, TheLimitIsToldOncePerVaultRootWithTheSystemsNumber) {
    TempDir other;
    make_folders(dir.path(), 3);
    make_folders(other.path(), 3);
    auto watcher = start_limited(2);
    ASSERT_TRUE(limits.wait_for_count(1, 10s));
    {
        std::lock_guard lock(limit_mutex);
        EXPECT_EQ(limit_values.front(), system_watch_limit());
    }
    // Another folder the limit keeps out, in the same vault: no second notice.
    const auto before = log.count();
    fs::create_directories(dir / "more/folders");
    ASSERT_TRUE(log.wait_for_count(before + 1, 10s));
    ASSERT_TRUE(set_vault_path(state, other.path().string()));
    ASSERT_TRUE(limits.wait_for_count(2, 10s));
    EXPECT_EQ(limits.count(), 2u) << "the same vault was told twice";
    // Coming back to the first vault is a new start for it.
    ASSERT_TRUE(set_vault_path(state, dir.path().string()));
    EXPECT_TRUE(limits.wait_for_count(3, 10s));
}

TEST_F(WatchLimitTest, AChangeInsideAnUnwatchedFolderIsReportedByThePeriodicCheck) {
    make_folders(dir.path(), 2);
    auto watcher = start_limited(1);  // the root alone is watched
    ASSERT_TRUE(limits.wait_for_count(1, 10s));
    std::this_thread::sleep_for(600ms);  // several periodic checks of an unchanged tree
    EXPECT_EQ(log.count(), 0u) << "an unchanged tree was reported";
    // Two folders below the root: its own watch never hears of this.
    write_text(dir / "f1/inner/n.md", "NOTE");
    fs::last_write_time(dir / "f1/inner/n.md", fs::last_write_time(dir / "f1/inner/n.md") + 1s);
    EXPECT_TRUE(log.wait_for_count(1, 10s));
}

}  // namespace
}  // namespace quorvane
