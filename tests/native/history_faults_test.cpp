// The local history when things go wrong: a recording process killed at any
// moment, and a disk with no room left.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <set>

#include "history/history_store.hpp"
#include "history_disk.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::in_child_with_file_size_limit;
using testing::note_text;
using testing::random_bytes;
using testing::TempDir;
namespace fs = std::filesystem;
using testing::write_text;

constexpr int kNotes = 5;
constexpr int kPerRound = 200;

std::string note_path(int item) { return "notes/note-" + std::to_string(item % kNotes) + ".md"; }

// Says which round and item it was recorded by, so any text read back can be
// checked against what was recorded.
std::string recorded_text(int round, int item) {
    return "round " + std::to_string(round) + " item " + std::to_string(item) + "\n" +
           note_text(static_cast<std::uint32_t>(item % kNotes), round * kPerRound + item, 3000);
}

// Every version of every note: its text is exactly the one its first line names.
std::set<std::pair<int, int>> check_every_version(HistoryStore& store) {
    std::set<std::pair<int, int>> found;
    for (int note = 0; note < kNotes; ++note) {
        const auto versions = store.versions(note_path(note));
        EXPECT_TRUE(versions) << versions.error().message;
        if (!versions) continue;
        for (const auto& version : *versions) {
            const auto text = store.text(version.id);
            EXPECT_TRUE(text) << text.error().message;
            if (!text) continue;
            int round = -1;
            int item = -1;
            EXPECT_EQ(std::sscanf(text->c_str(), "round %d item %d", &round, &item), 2);
            EXPECT_EQ(*text, recorded_text(round, item)) << "version " << version.id;
            EXPECT_EQ(version.size, text->size());
            found.emplace(round, item);
        }
    }
    return found;
}

TEST(HistoryFaults, AProcessKilledWhileRecordingLeavesEveryAcknowledgedVersionReadable) {
    TempDir dir;
    const fs::path database = dir / "history/h.sqlite";
    std::mt19937 random(11);
    std::set<std::pair<int, int>> acknowledged;
    for (int round = 0; round < 20; ++round) {
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipe_fds[0]);
            auto store = HistoryStore::open(database);
            if (!store) ::_exit(2);
            for (int item = 0; item < kPerRound; ++item) {
                if (!store->record(note_path(item), recorded_text(round, item), Origin::Typed, round * 1000 + item)) {
                    ::_exit(3);
                }
                // One byte for each version recorded: the parent then knows it must be there.
                if (::write(pipe_fds[1], "v", 1) != 1) ::_exit(4);
                // Packing, as the disk thread does when idle, may be what the kill interrupts.
                if (item % 25 == 24 && !store->pack()) ::_exit(5);
            }
            ::_exit(0);
        }
        ::close(pipe_fds[1]);
        // Killed once a chosen number of versions are in, mid-way through the next one.
        const int kill_after = std::uniform_int_distribution<int>(0, kPerRound - 1)(random);
        int seen = 0;
        while (seen < kill_after) {
            pollfd ready{pipe_fds[0], POLLIN, 0};
            ASSERT_EQ(::poll(&ready, 1, 30000), 1) << "the recording child hangs";  // only a bound on a hang
            char bytes[256];
            const ssize_t n = ::read(pipe_fds[0], bytes, std::min<std::size_t>(sizeof bytes, kill_after - seen));
            ASSERT_GT(n, 0) << "the recording child stopped early";
            seen += static_cast<int>(n);
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(pipe_fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the child exited " << WEXITSTATUS(status);
        for (int item = 0; item < seen; ++item) acknowledged.emplace(round, item);

        auto store = HistoryStore::open(database);
        ASSERT_TRUE(store) << store.error().message;
        ASSERT_TRUE(store->check_integrity()) << "round " << round;
        const auto found = check_every_version(*store);
        for (const auto& version : acknowledged) {
            ASSERT_TRUE(found.contains(version)) << "round " << version.first << " item " << version.second << " is lost";
        }
    }
}

// What every full-disk case checks afterwards: the history opens, is whole,
// and holds the versions from before the failed write and nothing of it.
void expect_earlier_versions(const fs::path& database, const std::vector<std::string>& earlier) {
    auto store = HistoryStore::open(database);
    ASSERT_TRUE(store) << store.error().message;
    ASSERT_TRUE(store->check_integrity());
    const auto versions = store->versions("n.md");
    ASSERT_TRUE(versions);
    ASSERT_EQ(versions->size(), earlier.size());
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        EXPECT_EQ(store->text((*versions)[earlier.size() - 1 - i].id), earlier[i]);
    }
}

std::vector<std::string> record_earlier(const fs::path& database) {
    std::vector<std::string> earlier;
    auto store = HistoryStore::open(database);
    EXPECT_TRUE(store) << store.error().message;
    for (int i = 0; i < 5; ++i) {
        earlier.push_back(note_text(3, i, 2000));
        EXPECT_TRUE(store->record("n.md", earlier.back(), Origin::Typed, i));
    }
    return earlier;
}

TEST(HistoryFaults, AWriteBeyondTheFileSizeLimitFailsAsAValueAndKeepsWhatWasThere) {
    TempDir dir;
    const fs::path database = dir / "h.sqlite";
    const auto earlier = record_earlier(database);
    // Room for the database and its shared-memory index, not for a 2 MB text.
    const std::size_t limit = fs::file_size(database) + 64 * 1024;
    const std::string answer = in_child_with_file_size_limit(limit, [&] {
        auto store = HistoryStore::open(database);
        if (!store) return "open: " + store.error().message;
        const auto id = store->record("n.md", random_bytes(4, 2 * 1024 * 1024), Origin::Typed, 10);
        if (id) return std::string("recorded");
        // The same connection still reads what was there.
        const auto versions = store->versions("n.md");
        return std::string(kind_name(id.error().kind)) + " " + std::to_string(versions ? versions->size() : 0) + ": " +
               id.error().message;
    });
    EXPECT_EQ(answer.substr(0, answer.find(':')), "too-large 5") << answer;
    EXPECT_NE(answer.find("no room left on the disk"), std::string::npos) << answer;
    expect_earlier_versions(database, earlier);
}

TEST(HistoryFaults, AFullDiskFailsTheRecordAsAValueAndKeepsWhatWasThere) {
    TempDir dir;
    // A small tmpfs is a real full disk; it needs the right to mount.
    if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here; the file-size limit test covers the failed write";
    }
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir.path()};
    const fs::path database = dir / "h.sqlite";
    const auto earlier = record_earlier(database);
    {
        auto store = HistoryStore::open(database);
        ASSERT_TRUE(store) << store.error().message;
        // Everything else on the disk fills it up.
        {
            std::ofstream filler(dir / "filler", std::ios::binary);
            const std::string block(64 * 1024, 'f');
            while (filler.write(block.data(), block.size())) filler.flush();
        }
        const auto id = store->record("n.md", random_bytes(5, 512 * 1024), Origin::Typed, 10);
        ASSERT_FALSE(id);
        EXPECT_EQ(id.error().kind, ErrorKind::TooLarge) << id.error().message;
        EXPECT_EQ(store->versions("n.md")->size(), earlier.size());
    }
    expect_earlier_versions(database, earlier);
    // With room again, recording goes on.
    fs::remove(dir / "filler");
    auto store = HistoryStore::open(database);
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_TRUE(store->record("n.md", random_bytes(5, 512 * 1024), Origin::Typed, 11));
}

TEST(HistoryFaults, ASpoolLeftBehindIsTakenInOnceAndATornEndIsLeftOut) {
    TempDir dir;
    const fs::path database = dir / "h.sqlite";
    const fs::path spool = dir / "h.sqlite-spool";
    std::string taken_bytes;
    {
        auto store = HistoryStore::open(database);
        ASSERT_TRUE(store) << store.error().message;
        ASSERT_TRUE(store->keep("a.md", "one", Origin::Typed, 1));
        taken_bytes = testing::read_text(spool);
        ASSERT_TRUE(store->ingest());
        ASSERT_TRUE(store->keep("a.md", "two", Origin::Outside, 2));
        // Let go without taking "two" in, as a killed program does.
    }
    {
        // A kill in the middle of the next entry, and the first entry again,
        // as if emptying the spool had not happened after it was taken.
        std::ofstream out(spool, std::ios::binary | std::ios::app);
        out << taken_bytes << taken_bytes.substr(0, taken_bytes.size() - 2);
    }
    auto store = HistoryStore::open(database);
    ASSERT_TRUE(store) << store.error().message;
    const auto versions = store->versions("a.md");
    ASSERT_TRUE(versions);
    ASSERT_EQ(versions->size(), 2u);
    EXPECT_EQ(store->text((*versions)[0].id), "two");
    EXPECT_EQ((*versions)[0].origin, Origin::Outside);
    EXPECT_EQ(store->text((*versions)[1].id), "one");
    EXPECT_EQ(fs::file_size(spool), 0u);
}

}  // namespace
}  // namespace quorvane
