#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "temp_dir.hpp"
#include "vault/vault_state.hpp"
#include "watcher/change_throttle.hpp"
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

}  // namespace
}  // namespace quorvane
