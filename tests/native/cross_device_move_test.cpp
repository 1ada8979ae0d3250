// Folders moved onto another drive mounted inside the vault, where rename
// cannot take them: copied and removed by descriptor. Each case checks what
// is on disk inside and outside the vault afterwards, with another program
// swapping folders for links while the move runs.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "temp_dir.hpp"
#include "vault/file_ops.hpp"

namespace quorvane {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Every item under `top` without following links: a file as its text, a
// link as "-> target", a folder as "/" with its mode.
std::map<std::string, std::string> snapshot(const fs::path& top) {
    std::map<std::string, std::string> items;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(top, error))) return items;
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
        const std::string rel = it->path().lexically_relative(top).string();
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        if (S_ISLNK(st.st_mode)) items[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (S_ISDIR(st.st_mode)) items[rel] = "/" + std::to_string(st.st_mode & 07777);
        else if (!S_ISREG(st.st_mode)) items[rel] = "special";
        else items[rel] = read_text(it->path()) + " mode " + std::to_string(st.st_mode & 07777);
    }
    return items;
}

class CrossDeviceMove : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(drive);
        fs::create_directories(outside / "deep");
        write_text(outside / "secret.md", "OUTSIDE secret");
        write_text(outside / "deep/more.md", "OUTSIDE more");
        if (::mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=8m") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs inside the vault (needs the right to mount): no second drive to move onto";
        }
        mounted = true;
        outside_before = snapshot(outside);
    }
    void TearDown() override {
        if (mounted) ::umount2(drive.c_str(), MNT_DETACH);
    }

    void make_source() {
        write_text(vault / "src/top.md", "note top");
        write_text(vault / "src/.hidden", "note hidden");
        for (const char* folder : {"sub", "sub/deeper", "other"}) {
            for (int i = 0; i < 12; ++i) {
                write_text(vault / "src" / folder / ("n" + std::to_string(i) + ".md"),
                           std::string("note ") + folder + " " + std::to_string(i));
            }
        }
        ::chmod((vault / "src/sub/n0.md").c_str(), 0600);
        fs::create_symlink("sub/n1.md", vault / "src/link.md");
        fs::create_symlink(outside / "secret.md", vault / "src/out-link.md");
    }

    void expect_outside_untouched() { EXPECT_EQ(snapshot(outside), outside_before); }

    TempDir scratch;
    fs::path vault = scratch / "vault";
    fs::path drive = vault / "drive";
    fs::path outside = scratch / "outside";
    VaultState state{vault};
    bool mounted = false;
    std::map<std::string, std::string> outside_before;
};

TEST_F(CrossDeviceMove, CopiesEverythingAcrossKeepingLinksAndModesAndRemovesTheSource) {
    make_source();
    const auto before = snapshot(vault / "src");
    const auto moved = move_path(state, "src", "drive/dst/src");
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_FALSE(fs::exists(fs::symlink_status(vault / "src")));
    // Links are copied as links, never as what they name (an outside file stays outside).
    EXPECT_EQ(snapshot(drive / "dst/src"), before);
    expect_outside_untouched();
}

TEST_F(CrossDeviceMove, ACopyThatFailsRemovesWhatItMadeAndLeavesTheSource) {
    make_source();
    // A pipe would block the copy; a file too large for the drive fills it midway.
    ::mkfifo((vault / "src/other/pipe").c_str(), 0600);
    const auto with_pipe = snapshot(vault / "src");
    auto refused = move_path(state, "src", "drive/src");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("pipe"), std::string::npos) << refused.error().message;
    fs::remove(vault / "src/other/pipe");
    write_text(vault / "src/sub/big.bin", std::string(9u << 20, 'x'));
    const auto big = snapshot(vault / "src");
    auto full = move_path(state, "src", "drive/src");
    ASSERT_FALSE(full);
    EXPECT_NE(full.error().message.find("No space left on device"), std::string::npos) << full.error().message;
    EXPECT_EQ(snapshot(vault / "src"), big);
    EXPECT_TRUE(fs::is_empty(drive));
    EXPECT_NE(with_pipe, big);
    expect_outside_untouched();
}

// Another program swaps folders of the source (and the destination's parent)
// for links to outside, over and over, while folders are moved onto the
// drive. The outside never changes, no outside text is copied in, no note is
// lost, and each move either finished or stopped with its reason.
TEST_F(CrossDeviceMove, FoldersSwappedForLinksDuringTheMoveNeverLeadOutside) {
    constexpr int kRounds = 150;
    std::mt19937 random(28);
    int finished = 0, stopped = 0, swaps_total = 0;
    for (int round = 0; round < kRounds; ++round) {
        make_source();
        fs::create_directories(drive / "dst");
        std::set<std::string> notes;
        for (const auto& [rel, text] : snapshot(vault / "src")) {
            if (text.starts_with("note ")) notes.insert(text.substr(0, text.find(" mode ")));
        }
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::atomic<bool> touched_copy{false};  // a swap inside the copy races its clean-up: it may leave some
        const unsigned seed = random();
        std::thread swapper([&, seed] {
            std::mt19937 pick(seed);
            // Folders of the source, the destination's parent, and a folder of the copy being made.
            const fs::path places[] = {vault / "src/sub", vault / "src/sub/deeper", vault / "src/other", drive / "dst",
                                       drive / "dst/src/sub"};
            while (!stop.load()) {
                const fs::path& place = places[pick() % 5];
                const fs::path hold = place.parent_path() / (".hold-" + place.filename().string());
                std::error_code error;
                fs::rename(place, hold, error);
                if (error) continue;
                fs::create_symlink(outside, place, error);
                swaps.fetch_add(1);
                if (place == drive / "dst/src/sub") touched_copy.store(true);
                for (unsigned spin = pick() % 2000; spin > 0; --spin) std::atomic_signal_fence(std::memory_order_seq_cst);
                // Put it back where it still can be: the move may have taken the link away.
                struct stat st {};
                if (::lstat(place.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) fs::remove(place, error);
                fs::rename(hold, place, error);
            }
        });
        const auto moved = move_path(state, "src", "drive/dst/src");
        stop.store(true);
        swapper.join();
        swaps_total += swaps.load();

        expect_outside_untouched();
        const auto inside = snapshot(vault);
        std::set<std::string> found;
        for (const auto& [rel, text] : inside) {
            EXPECT_FALSE(text.starts_with("OUTSIDE")) << "outside text copied into the vault at " << rel;
            if (text.starts_with("note ")) found.insert(text.substr(0, text.find(" mode ")));
        }
        EXPECT_EQ(found, notes) << "round " << round;
        if (moved) {
            ++finished;
            EXPECT_FALSE(fs::exists(fs::symlink_status(vault / "src"))) << "round " << round;
        } else {
            ++stopped;
            EXPECT_FALSE(moved.error().message.empty());
            // Stopped before the source was touched: no copy left behind.
            if (!moved.error().message.starts_with("The folder was copied whole") && !touched_copy.load()) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(drive / "dst/src"))) << moved.error().message;
                EXPECT_FALSE(fs::exists(fs::symlink_status(drive / ".hold-dst/src"))) << moved.error().message;
            }
        }
        if (::testing::Test::HasFailure()) break;
        for (const auto& entry : fs::directory_iterator(vault)) {
            if (entry.path() != drive) fs::remove_all(entry.path());
        }
        for (const auto& entry : fs::directory_iterator(drive)) fs::remove_all(entry.path());
    }
    std::printf("cross-device moves under swaps: %d rounds, %d swaps, %d finished, %d stopped\n", kRounds, swaps_total,
                finished, stopped);
    EXPECT_GT(swaps_total, 0);
}

}  // namespace
}  // namespace quorvane
