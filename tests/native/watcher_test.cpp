#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <mutex>
#include <set>
#include <thread>

#include "temp_dir.hpp"
#include "vault/vault_state.hpp"
#include "watcher/change_throttle.hpp"
#include "watcher/tree_watch.hpp"
#include "watcher/vault_watcher.hpp"

namespace quorvane {

// Found by the test messages through the type's own namespace.
std::ostream& operator<<(std::ostream& out, const PathMove& move) { return out << move.from << " -> " << move.to; }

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

// The kernel queues a rename's two notifications within the rename itself, so
// a drain right after it sees both.
TEST(TreeWatch, PairsRenamesWithinTheTreeAndTellsMovesInAndOutAsPlainChanges) {
    TempDir dir;
    TempDir outside;
    write_text(dir / "a.md", "a");
    write_text(dir / "b/keep.md", "b");
    write_text(dir / "c/x.md", "x");
    write_text(dir / "f/inner/n.md", "n");
    write_text(outside / "in.md", "in");
    TreeWatch watch;
    ASSERT_TRUE(watch.ok());
    watch.retarget(dir.path());
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<PathMove> moves;
    };
    const Case cases[] = {
        {"into a subfolder", [&] { fs::rename(dir / "a.md", dir / "b/a.md"); }, {{"a.md", "b/a.md"}}},
        {"across folders", [&] { fs::rename(dir / "c/x.md", dir / "b/x.md"); }, {{"c/x.md", "b/x.md"}}},
        {"renamed in place", [&] { fs::rename(dir / "b/x.md", dir / "b/y.md"); }, {{"b/x.md", "b/y.md"}}},
        {"a folder is one pair", [&] { fs::rename(dir / "f", dir / "g"); }, {{"f", "g"}}},
        // The moved folder's own folders are known by their new paths.
        {"inside a moved folder", [&] { fs::rename(dir / "g/inner/n.md", dir / "g/inner/m.md"); }, {{"g/inner/n.md", "g/inner/m.md"}}},
        {"a folder into another", [&] { fs::rename(dir / "g", dir / "b/g"); }, {{"g", "b/g"}}},
        {"deep inside it", [&] { fs::rename(dir / "b/g/inner/m.md", dir / "c/m.md"); }, {{"b/g/inner/m.md", "c/m.md"}}},
        {"out of the vault", [&] { fs::rename(dir / "b/a.md", outside / "a.md"); }, {}},
        {"into the vault", [&] { fs::rename(outside / "in.md", dir / "in.md"); }, {}},
        {"over an existing note", [&] { fs::rename(dir / "in.md", dir / "b/keep.md"); }, {{"in.md", "b/keep.md"}}},
        {"two swapped in one step", [&] {
             write_text(dir / "b/.keep.md.new", "new text");
             ASSERT_EQ(::renameat2(AT_FDCWD, (dir / "b/.keep.md.new").c_str(), AT_FDCWD, (dir / "b/keep.md").c_str(),
                                   RENAME_EXCHANGE), 0);
         }, {}},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_GT(watch.drain(), 0) << c.name;
        EXPECT_EQ(watch.take_moves(), c.moves) << c.name;
    }
    // What went out of the vault unpaired is not paired with anything later.
    write_text(outside / "again.md", "again");
    fs::rename(outside / "again.md", dir / "again.md");
    watch.drain();
    watch.drain();
    EXPECT_TRUE(watch.take_moves().empty());
}

// The inodes of `root` and every folder below it, links not followed.
std::set<ino_t> folder_inodes(const fs::path& root) {
    std::set<ino_t> inodes;
    struct stat st {};
    if (::lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) inodes.insert(st.st_ino);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) inodes.insert(st.st_ino);
    }
    return inodes;
}

std::set<ino_t> watched_inodes();

// Another thread swaps a vault folder for a link to an outside folder of the
// same shape and back, again and again, while the watch takes in what it
// hears: a watch that followed a path through the link would land on the
// outside folders. Between rounds the swapping stops and the watch must hold
// exactly the vault's folders.
TEST(TreeWatch, AFolderSwappedForALinkNeverLeadsTheWatchOrItsCountOutside) {
    TempDir scratch;
    const fs::path vault = scratch / "vault", out = scratch / "out", stash = scratch / "stash";
    for (const fs::path& base : {vault / "sub", out}) {
        for (const char* rel : {"a/b/n.md", "a/m.md", "c/d/e/o.md"}) write_text(base / rel, "x");
    }
    fs::create_directories(stash);
    const auto outside = folder_inodes(out);
    TreeWatch watch;
    ASSERT_TRUE(watch.ok());
    watch.retarget(vault);
    ASSERT_EQ(watched_inodes(), folder_inodes(vault));

    constexpr int kRounds = 100;
    constexpr int kSwapsPerRound = 400;
    std::size_t outside_seen = 0;    // outside folders watched at any look, while swapping or not
    std::size_t strays_at_rest = 0;  // watches beside the vault's folders once a round settled
    for (int round = 0; round < kRounds; ++round) {
        std::atomic<bool> done{false};
        std::thread swapper([&] {
            for (int i = 0; i < kSwapsPerRound; ++i) {
                fs::rename(vault / "sub", stash / "sub");
                fs::create_symlink(out, vault / "sub");
                fs::remove(vault / "sub");
                fs::rename(stash / "sub", vault / "sub");
            }
            done = true;
        });
        while (!done) {
            watch.drain();
            for (const auto ino : watched_inodes()) outside_seen += outside.count(ino);
        }
        swapper.join();
        watch.drain();
        watch.drain();  // halves from the last swaps expire
        const auto watched = watched_inodes();
        for (const auto ino : watched) outside_seen += outside.count(ino);
        const auto inside = folder_inodes(vault);
        for (const auto ino : watched) strays_at_rest += inside.count(ino) == 0;
        ASSERT_EQ(watched, inside) << "round " << round;
    }
    EXPECT_EQ(outside_seen, 0u);
    EXPECT_EQ(strays_at_rest, 0u);
    std::printf("[ swaps    ] %d folder-for-link swaps in %d rounds: %zu outside watches seen, %zu left at rest\n",
                kRounds * kSwapsPerRound, kRounds, outside_seen, strays_at_rest);

    // Writes outside, where the link led and where the folder was stashed, are no vault changes; one inside is.
    write_text(out / "a/b/new.md", "outside");
    write_text(out / "c/d/e/new.md", "outside");
    write_text(stash / "new.md", "outside");
    EXPECT_EQ(watch.drain(), 0);
    write_text(vault / "sub/c/d/e/new.md", "inside");
    EXPECT_GT(watch.drain(), 0);

    // Moved out for good, the folder takes its watches along, and what is done to it there counts for nothing.
    fs::rename(vault / "sub", stash / "gone");
    EXPECT_GT(watch.drain(), 0);
    EXPECT_EQ(watched_inodes(), folder_inodes(vault));
    write_text(stash / "gone/a/b/later.md", "outside");
    fs::create_directories(stash / "gone/c/new");
    EXPECT_EQ(watch.drain(), 0);
}

TEST(VaultChangedPayload, ListsTheMovesOrIsNull) {
    EXPECT_EQ(vault_changed_payload({}), "null");
    EXPECT_EQ(vault_changed_payload({{"a.md", "b/a.md"}, {"f", "g"}}),
              R"({"moves":[{"from":"a.md","to":"b/a.md"},{"from":"f","to":"g"}]})");
    // A name that is not UTF-8 cannot be told exactly: left out, the re-listing sees it.
    EXPECT_EQ(vault_changed_payload({{"bad\xff.md", "b.md"}}), "null");
    EXPECT_EQ(vault_changed_payload({{"bad\xff.md", "b.md"}, {"\xc3\xa9.md", "e.md"}}),
              "{\"moves\":[{\"from\":\"\xc3\xa9.md\",\"to\":\"e.md\"}]}");
}

// Records when the watcher reported (and the renames it carried), and lets a test wait for reports.
class EventLog {
public:
    void record(const std::vector<PathMove>& moves = {}) {
        std::lock_guard lock(mutex_);
        times_.push_back(Clock::now());
        moves_.insert(moves_.end(), moves.begin(), moves.end());
        changed_.notify_all();
    }
    std::vector<PathMove> moves() {
        std::lock_guard lock(mutex_);
        return moves_;
    }
    // Waits until the reports so far carried at least `n` renames.
    bool wait_for_moves(std::size_t n, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return moves_.size() >= n; });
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
    // Waits for a report made at or after `when`.
    bool wait_for_report_since(Clock::time_point when, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return !times_.empty() && times_.back() >= when; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Clock::time_point> times_;
    std::vector<PathMove> moves_;
};

// Only bounds a hang: every wait returns as soon as what it waits for is seen.
constexpr auto kPatience = 30s;

// Short timings so the tests run quickly; the throttle keeps its usual
// window, long enough that a burst written at full speed falls inside it.
constexpr VaultWatcher::Timing kTiming{.throttle = 400ms, .retarget = 100ms, .unwatched_poll = 100ms};

// The inodes of the folders this process's inotify instances watch, read
// from the kernel's own record (/proc/self/fdinfo), so a test can wait until
// the watcher has a folder in view instead of guessing how long that takes.
std::set<ino_t> watched_inodes() {
    std::set<ino_t> inodes;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        if (fs::read_symlink(fd.path(), ec) != "anon_inode:inotify") continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            const auto at = line.find(" ino:");
            if (line.rfind("inotify ", 0) != 0 || at == std::string::npos) continue;
            inodes.insert(static_cast<ino_t>(std::stoull(line.substr(at + 5), nullptr, 16)));
        }
    }
    return inodes;
}

bool is_watched(const fs::path& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && watched_inodes().count(st.st_ino) > 0;
}

// Polls `done` until it holds or `limit` passes.
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class WatcherTest : public ::testing::Test {
protected:
    TempDir dir;
    TempDir scratch;  // outside the vault: files are made here, then moved in
    VaultState state{dir.path()};
    EventLog log;

    std::unique_ptr<VaultWatcher> start() {
        return std::make_unique<VaultWatcher>(state, [this](const ChangeReport& report) { log.record(report.moves); }, kTiming);
    }
    // Puts a file into the vault in one step (a rename), so the change is a
    // single notification however slowly the machine runs.
    void put(const fs::path& path, const std::string& text) {
        static int made = 0;
        const fs::path staged = scratch / ("staged" + std::to_string(++made));
        write_text(staged, text);
        fs::rename(staged, path);
    }
    // After this, any report made for earlier changes (a catch-up included)
    // has come: a catch-up is due one throttle window after the last report.
    void wait_out_the_window() {
        const auto times = log.times();
        const auto last = times.empty() ? Clock::now() : times.back();
        std::this_thread::sleep_until(last + 2 * kTiming.throttle);
    }
};

TEST_F(WatcherTest, TheFirstChangeAfterStartIsReported) {
    auto watcher = start();
    ASSERT_TRUE(poll_until([&] { return is_watched(dir.path()); }));
    put(dir / "a.md", "x");
    EXPECT_TRUE(log.wait_for_count(1, kPatience));
}

TEST_F(WatcherTest, AReportCarriesTheRenamesSeenSinceTheLastOneThrottledOrNot) {
    write_text(dir / "a.md", "a");
    write_text(dir / "f/n.md", "n");
    auto watcher = start();
    ASSERT_TRUE(poll_until([&] { return is_watched(dir / "f"); }));
    fs::rename(dir / "a.md", dir / "f/a.md");
    ASSERT_TRUE(log.wait_for_moves(1, kPatience));
    EXPECT_EQ(log.moves(), (std::vector<PathMove>{{"a.md", "f/a.md"}}));
    // Two more at once, inside the throttle's window: the catch-up carries what the window held.
    fs::rename(dir / "f", dir / "g");
    fs::rename(dir / "g/n.md", dir / "n.md");
    ASSERT_TRUE(log.wait_for_moves(3, kPatience));
    wait_out_the_window();
    EXPECT_EQ(log.moves(), (std::vector<PathMove>{{"a.md", "f/a.md"}, {"f", "g"}, {"g/n.md", "n.md"}}));
}

TEST_F(WatcherTest, ABurstGivesALeadingEventAndOneCatchUpAfterItsLastChange) {
    auto watcher = start();
    ASSERT_TRUE(poll_until([&] { return is_watched(dir.path()); }));
    const auto before = log.count();
    const auto burst_start = Clock::now();
    Clock::time_point last_write;
    for (int i = 0; i < 10; ++i) {
        put(dir / ("burst" + std::to_string(i) + ".md"), "x");
        last_write = Clock::now();
    }
    // The burst's last change is covered by a report.
    ASSERT_TRUE(log.wait_for_report_since(last_write, kPatience));
    wait_out_the_window();  // no further report may follow
    const auto events = log.count() - before;
    EXPECT_GE(events, 1u);
    // A burst within one window gives at most two; a machine too busy to
    // write it that fast may spread it over more windows, one report each.
    const auto windows = static_cast<std::size_t>((last_write - burst_start) / kTiming.throttle) + 1;
    EXPECT_LE(events, windows + 1);
}

TEST_F(WatcherTest, ChangesHalfASecondApartGiveTwoEvents) {
    auto watcher = start();
    ASSERT_TRUE(poll_until([&] { return is_watched(dir.path()); }));
    const auto before = log.count();
    put(dir / "one.md", "1");
    ASSERT_TRUE(log.wait_for_count(before + 1, kPatience));
    std::this_thread::sleep_until(log.times().back() + kTiming.throttle + 100ms);  // the window has closed
    put(dir / "two.md", "2");
    ASSERT_TRUE(log.wait_for_count(before + 2, kPatience));
    wait_out_the_window();
    EXPECT_EQ(log.count() - before, 2u);
}

TEST_F(WatcherTest, HiddenFoldersCountAndReadsAloneDoNot) {
    write_text(dir / ".git/HEAD", "ref");
    write_text(dir / "note.md", "text");
    auto watcher = start();
    ASSERT_TRUE(poll_until([&] { return is_watched(dir / ".git"); }));
    auto before = log.count();
    {
        std::ifstream in(dir / "note.md");
        std::string text;
        in >> text;
    }
    (void)fs::exists(dir / "note.md");
    (void)testing::names_in(dir.path());
    // A report would come at once (the first change of a window is reported
    // on its leading edge); two windows are plenty.
    std::this_thread::sleep_for(2 * kTiming.throttle);
    EXPECT_EQ(log.count(), before) << "a read was reported as a change";
    put(dir / ".git/HEAD", "other");
    EXPECT_TRUE(log.wait_for_count(before + 1, kPatience));
}

TEST_F(WatcherTest, AFileWrittenIntoABrandNewNestedFolderCountsAndIsWatched) {
    auto watcher = start();
    ASSERT_TRUE(poll_until([&] { return is_watched(dir.path()); }));
    fs::create_directories(dir / "new/deep/er");
    write_text(dir / "new/deep/er/n.md", "first");
    const auto written = Clock::now();
    ASSERT_TRUE(log.wait_for_report_since(written - 20ms, kPatience));
    ASSERT_TRUE(poll_until([&] { return is_watched(dir / "new/deep/er"); })) << "the new nested folder is not watched";
    wait_out_the_window();
    const auto quiet = log.count();
    put(dir / "new/deep/er/n.md", "second");
    EXPECT_TRUE(log.wait_for_count(quiet + 1, kPatience)) << "a change in the new nested folder was not reported";
}

TEST_F(WatcherTest, FollowsTheVaultRootToANewFolder) {
    TempDir other;
    auto watcher = start();
    ASSERT_TRUE(poll_until([&] { return is_watched(dir.path()); }));
    ASSERT_TRUE(set_vault_path(state, other.path().string()));
    ASSERT_TRUE(poll_until([&] { return is_watched(other.path()) && !is_watched(dir.path()); }))
        << "the watch did not move to the new root";
    wait_out_the_window();
    auto before = log.count();
    put(dir / "old.md", "x");
    std::this_thread::sleep_for(2 * kTiming.throttle);  // a report would have come by now
    EXPECT_EQ(log.count(), before) << "the old vault is still watched";
    put(other / "new.md", "x");
    EXPECT_TRUE(log.wait_for_count(before + 1, kPatience));
}

TEST_F(WatcherTest, AMissingRootIsWatchedOnceItExists) {
    VaultState missing{dir / "later"};
    EventLog missing_log;
    VaultWatcher watcher(missing, [&](const ChangeReport&) { missing_log.record(); }, kTiming);
    // Several passes find the root missing and watch nothing.
    std::this_thread::sleep_for(3 * kTiming.retarget);
    EXPECT_TRUE(watched_inodes().empty());
    fs::create_directories(dir / "later");
    ASSERT_TRUE(poll_until([&] { return is_watched(dir / "later"); })) << "the new root was not taken up";
    std::this_thread::sleep_for(2 * kTiming.throttle);  // its appearance is no change inside it
    EXPECT_EQ(missing_log.count(), 0u);
    put(dir / "later/n.md", "x");
    EXPECT_TRUE(missing_log.wait_for_count(1, kPatience));
}

// A watcher whose limit is lowered on purpose, recording both events.
class WatchLimitTest : public WatcherTest {
protected:
    EventLog limits;
    std::mutex limit_mutex;
    std::vector<VaultWatcher::WatchLimit> limit_values;

    std::unique_ptr<VaultWatcher> start_limited(std::size_t max_watches) {
        VaultWatcher::Options options{.timing = kTiming, .max_watches = max_watches};
        VaultWatcher::Events events{.changed = [this](const ChangeReport& report) { log.record(report.moves); },
                                    .watch_limited =
                                        [this](const VaultWatcher::WatchLimit& limit) {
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

TEST_F(WatchLimitTest, TheLimitIsToldOncePerVaultRootWithTheNumberInForceBesideTheSystemsSetting) {
    TempDir other;
    make_folders(dir.path(), 3);
    make_folders(other.path(), 3);
    auto watcher = start_limited(2);
    ASSERT_TRUE(limits.wait_for_count(1, kPatience));
    {
        // The number the watcher hit, not the setting: the setting is shared with every other program.
        std::lock_guard lock(limit_mutex);
        EXPECT_EQ(limit_values.front().watched, 2u);
        EXPECT_EQ(limit_values.front().setting, system_watch_limit());
    }
    // Another folder the limit keeps out, in the same vault: no second notice.
    const auto before = log.count();
    fs::create_directories(dir / "more/folders");
    ASSERT_TRUE(log.wait_for_count(before + 1, kPatience));
    ASSERT_TRUE(set_vault_path(state, other.path().string()));
    ASSERT_TRUE(limits.wait_for_count(2, kPatience));
    EXPECT_EQ(limits.count(), 2u) << "the same vault was told twice";
    // Coming back to the first vault is a new start for it.
    ASSERT_TRUE(set_vault_path(state, dir.path().string()));
    EXPECT_TRUE(limits.wait_for_count(3, kPatience));
}

TEST_F(WatchLimitTest, AChangeInsideAnUnwatchedFolderIsReportedByThePeriodicCheck) {
    make_folders(dir.path(), 2);
    auto watcher = start_limited(1);  // the root alone is watched
    ASSERT_TRUE(limits.wait_for_count(1, kPatience));
    std::this_thread::sleep_for(6 * kTiming.unwatched_poll);  // several periodic checks of an unchanged tree
    EXPECT_EQ(log.count(), 0u) << "an unchanged tree was reported";
    // Two folders below the root: its own watch never hears of this.
    write_text(dir / "f1/inner/n.md", "NOTE");
    fs::last_write_time(dir / "f1/inner/n.md", fs::last_write_time(dir / "f1/inner/n.md") + 1s);
    EXPECT_TRUE(log.wait_for_count(1, kPatience));
}

}  // namespace
}  // namespace quorvane
