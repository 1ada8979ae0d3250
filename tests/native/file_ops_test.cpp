#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "temp_dir.hpp"
#include "vault/file_ops.hpp"
#include "vault/reveal.hpp"

namespace quorvane {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

class FileOpsTest : public ::testing::Test {
protected:
    TempDir dir;
    VaultState state{dir.path()};
};

TEST_F(FileOpsTest, ReadFileAnswersTextOrTheExactFailure) {
    write_text(dir / "a.md", "caf\xC3\xA9\r\nline");
    write_text(dir / "bin.dat", "ok\xFF");
    fs::create_directories(dir / "folder");
    EXPECT_EQ(*read_file(state, "/a.md"), "caf\xC3\xA9\r\nline");  // bytes exactly as stored
    const std::pair<std::string, std::string> failures[] = {
        {"missing.md", "No such file or directory (os error 2)"},
        {"folder", "Is a directory (os error 21)"},
        {"bin.dat", "stream did not contain valid UTF-8"},
        {"../outside.md", "Path escapes vault directory"},
    };
    for (const auto& [path, message] : failures) EXPECT_EQ(read_file(state, path).error().message, message) << path;
}

TEST_F(FileOpsTest, WriteFileCreatesFoldersAndReportsWhetherItCreated) {
    auto first = write_file(state, "new/sub/note.md", "hello");
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(first->created);
    auto second = write_file(state, "new/sub/note.md", "");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->created);
    EXPECT_EQ(read_text(dir / "new/sub/note.md"), "");
    EXPECT_EQ(names_in(dir / "new/sub"), std::vector<std::string>{"note.md"});  // no temporary left
    EXPECT_TRUE(write_file(state, ".gitkeep", "")->created);
}

TEST_F(FileOpsTest, WriteFileRefusesAFolderAndEscapes) {
    fs::create_directories(dir / "folder/inner");
    EXPECT_EQ(write_file(state, "folder", "x").error().message, "Is a directory (os error 21)");
    EXPECT_EQ(write_file(state, "../x.md", "x").error().message, "Path escapes vault directory");
    EXPECT_EQ(names_in(dir / "folder"), std::vector<std::string>{"inner"});
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x.md"));
}

TEST_F(FileOpsTest, WriteFileKeepsPermissionsAndWritesThroughLinks) {
    write_text(dir / "private.md", "old");
    ::chmod((dir / "private.md").c_str(), 0640);
    ASSERT_TRUE(write_file(state, "private.md", "new"));
    struct stat st {};
    ::stat((dir / "private.md").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    write_text(dir / "real/target.md", "old");
    fs::create_symlink("real/target.md", dir / "alias.md");
    auto through = write_file(state, "alias.md", "via link");
    ASSERT_TRUE(through) << through.error().message;
    EXPECT_FALSE(through->created);
    EXPECT_TRUE(fs::is_symlink(dir / "alias.md"));
    EXPECT_EQ(read_text(dir / "real/target.md"), "via link");
}

// Runs write_file in a child process whose file-size limit makes the write
// fail midway, as a full disk would; answers the child's error text.
std::string write_with_size_limit(const fs::path& root, const std::string& rel, const std::string& content,
                                  rlim_t limit) {
    return testing::in_child_with_file_size_limit(limit, [&] {
        VaultState child_state{root};
        const auto result = write_file(child_state, rel, content);
        return result ? std::string("ok") : result.error().message;
    });
}

TEST_F(FileOpsTest, AWriteThatFailsMidwayLeavesThePreviousTextAndNoTemporary) {
    const std::string old_text = "years of writing\n";
    write_text(dir / "notes/keep.md", old_text);
    const std::string big(256 * 1024, 'x');
    EXPECT_EQ(write_with_size_limit(dir.path(), "notes/keep.md", big, 64 * 1024), "File too large (os error 27)");
    EXPECT_EQ(read_text(dir / "notes/keep.md"), old_text);
    EXPECT_EQ(names_in(dir / "notes"), std::vector<std::string>{"keep.md"});
}

TEST_F(FileOpsTest, AWriteOrCreatePastTheNameLimitsLeavesNoFolderItMade) {
    write_text(dir / "kept/old.md", "old");
    const std::string long_name(300, 'x');
    std::string deep;  // past the length of a whole path, each name within its own limit
    for (int level = 0; level < 40; ++level) deep += std::string(120, 'd') + "/";
    const std::string paths[] = {
        "new/sub/" + long_name + ".md",
        "new/" + long_name + "/c.md",
        "kept/new/" + long_name + ".md",
        deep + "note.md",
    };
    const auto before = names_in(dir.path());
    for (const auto& path : paths) {
        const auto written = write_file(state, path, "text");
        ASSERT_FALSE(written) << path.substr(0, 40);
        EXPECT_EQ(written.error().message, "File name too long (os error 36)") << path.substr(0, 40);
        const auto created = create_file(state, path, "text");
        ASSERT_FALSE(created) << path.substr(0, 40);
        EXPECT_EQ(created.error().message, "File name too long (os error 36)") << path.substr(0, 40);
        EXPECT_EQ(names_in(dir.path()), before) << path.substr(0, 40);
        EXPECT_EQ(names_in(dir / "kept"), std::vector<std::string>{"old.md"}) << path.substr(0, 40);
    }
}

TEST(WriteFileOnAFullDisk, LeavesThePreviousText) {
    TempDir dir;
    // A small tmpfs is a real full disk; it needs the right to mount.
    if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here; the size-limit test covers the failure path";
    }
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir.path()};
    VaultState state{dir.path()};
    write_text(dir / "keep.md", "old text");
    const auto result = write_file(state, "keep.md", std::string(1024 * 1024, 'y'));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "No space left on device (os error 28)");
    EXPECT_EQ(read_text(dir / "keep.md"), "old text");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep.md"});
}

TEST_F(FileOpsTest, DeletePathRemovesFilesFoldersAndLinksButNeverTheRoot) {
    write_text(dir / "a.md", "");
    write_text(dir / "folder/.hidden", "");
    write_text(dir / "folder/sub/x.md", "");
    write_text(dir / "kept/inside.md", "");
    fs::create_directory_symlink(dir / "kept", dir / "link");
    EXPECT_TRUE(delete_path(state, "a.md"));
    EXPECT_TRUE(delete_path(state, "folder"));
    EXPECT_TRUE(delete_path(state, "link"));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept"});
    EXPECT_TRUE(fs::exists(dir / "kept/inside.md"));  // what the link pointed to is untouched
    EXPECT_EQ(delete_path(state, "missing").error().message, "No such file or directory (os error 2)");
    EXPECT_EQ(delete_path(state, "../x").error().message, "Path escapes vault directory");
    for (const char* root_alias : {"", "/", "kept/..", "\\"}) {
        EXPECT_EQ(delete_path(state, root_alias).error().message, "The vault folder itself cannot be deleted") << root_alias;
    }
    EXPECT_TRUE(fs::exists(dir / "kept/inside.md"));
}

TEST_F(FileOpsTest, MovePathMovesAndAnswersTheCleanedDestination) {
    write_text(dir / "a.md", "A");
    write_text(dir / "folder/n.md", "N");
    EXPECT_EQ(*move_path(state, "/a.md", "b.md"), "b.md");
    EXPECT_EQ(read_text(dir / "b.md"), "A");
    EXPECT_EQ(*move_path(state, "b.md", "x\\y\\z.md"), "x/y/z.md");  // parents created
    EXPECT_EQ(read_text(dir / "x/y/z.md"), "A");
    EXPECT_EQ(*move_path(state, "folder", "archive/folder"), "archive/folder");
    EXPECT_EQ(read_text(dir / "archive/folder/n.md"), "N");
    EXPECT_EQ(*move_path(state, "nothing", "/nothing"), "nothing");  // equal texts: nothing is checked
}

TEST_F(FileOpsTest, MovePathRefusesWithTheExactMessageAndTouchesNothing) {
    write_text(dir / "a/n.md", "");
    write_text(dir / "f.md", "");
    write_text(dir / "taken.md", "");
    fs::create_symlink("nowhere", dir / "dangling");
    struct Case {
        std::string from, to, message;
    };
    const Case cases[] = {
        {"a", "", "from and to are required"},
        {"//", "x", "from and to are required"},
        {"a", "../a", "Path escapes vault directory"},
        {"missing", "x", "Source not found"},
        {"f.md", "taken.md", "A file or folder already exists at the destination"},
        {"f.md", "dangling", "A file or folder already exists at the destination"},
        {"a", "a/b", "Cannot move a folder into itself"},
        {"f.md", "f.md/b", "Cannot move a folder into itself"},
        {"a/..", "elsewhere", "The vault folder itself cannot be moved"},
    };
    const auto before = names_in(dir.path());
    for (const auto& c : cases) {
        const auto moved = move_path(state, c.from, c.to);
        ASSERT_FALSE(moved) << c.from << " -> " << c.to;
        EXPECT_EQ(moved.error().message, c.message) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(names_in(dir.path()), before);
}

TEST(MoveDir, CopiesAcrossVolumesWithHiddenItemsAndRemovesTheSource) {
    TempDir here;
    const fs::path shm = "/dev/shm";
    struct stat a {}, b {};
    if (::stat(here.path().c_str(), &a) != 0 || ::stat(shm.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
        GTEST_SKIP() << "no second volume to move across";
    }
    const fs::path destination = shm / ("quorvane-move-" + std::to_string(::getpid()));
    write_text(here / "src/.hidden", "h");
    write_text(here / "src/deep/n.md", "n");
    ::chmod((here / "src/deep/n.md").c_str(), 0600);
    fs::create_symlink("deep/n.md", here / "src/link.md");
    ASSERT_TRUE(move_dir(here / "src", destination));
    EXPECT_FALSE(fs::exists(here / "src"));
    EXPECT_EQ(read_text(destination / ".hidden"), "h");
    EXPECT_EQ(read_text(destination / "deep/n.md"), "n");
    // A link stays a link: copying what it names could pull an outside file into the vault.
    EXPECT_TRUE(fs::is_symlink(destination / "link.md"));
    EXPECT_EQ(fs::read_symlink(destination / "link.md"), "deep/n.md");
    EXPECT_EQ(fs::status(destination / "deep/n.md").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    fs::remove_all(destination);
}

class RevealTest : public FileOpsTest {
protected:
    void SetUp() override {
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        old_bus_ = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
        // No session bus: the reveal falls back to opening the folder.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvane-bus", 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", old_bus_.c_str(), 1);
    }
    std::string old_path_, old_bus_;
};

TEST_F(RevealTest, OpensTheContainingFolderWithThePathAsOneArgument) {
    TempDir bin;
    const fs::path record = bin / "args.txt";
    write_text(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record.string() + "'\n");
    ::chmod((bin / "xdg-open").c_str(), 0755);
    ::setenv("PATH", bin.path().c_str(), 1);
    const std::string tricky = "odd $(touch pwned) & 'name'";
    write_text(dir / tricky / "n.md", "");
    ASSERT_TRUE(reveal_path(state, tricky + "/n.md"));
    // The launcher runs on its own: wait (30 s at most) until it has written both lines.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto written = [&] {
        std::error_code ec;
        if (!fs::exists(record, ec)) return false;
        const std::string text = read_text(record);
        return std::count(text.begin(), text.end(), '\n') >= 2;
    };
    while (!written() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read_text(record), "1\n" + (dir / tricky).string() + "\n");
    EXPECT_FALSE(fs::exists(dir / tricky / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(RevealTest, ReportsMissingItemsAndAMissingLauncher) {
    EXPECT_EQ(reveal_path(state, "missing.md").error().message, "Path not found");
    EXPECT_EQ(reveal_path(state, "../x").error().message, "Path escapes vault directory");
    TempDir empty_bin;
    ::setenv("PATH", empty_bin.path().c_str(), 1);
    write_text(dir / "n.md", "");
    EXPECT_EQ(reveal_path(state, "n.md").error().message, kNoFileManager);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

TEST_F(FileOpsTest, CreateFileNeverReplacesAnything) {
    auto made = create_file(state, "new/deep/note.md", "hello");
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_TRUE(made->created);
    EXPECT_EQ(read_text(dir / "new/deep/note.md"), "hello");
    EXPECT_EQ(names_in(dir / "new/deep"), std::vector<std::string>{"note.md"});

    write_text(dir / "binary.md", "\xFF\xFE not text");
    fs::create_directories(dir / "folder");
    fs::create_symlink("nowhere", dir / "dangling.md");
    for (const char* taken : {"new/deep/note.md", "binary.md", "folder", "dangling.md"}) {
        const auto again = create_file(state, taken, "replaced?");
        ASSERT_FALSE(again) << taken;
        EXPECT_EQ(again.error().message, "A file or folder already exists at that path");
    }
    EXPECT_EQ(read_text(dir / "new/deep/note.md"), "hello");
    EXPECT_EQ(read_text(dir / "binary.md"), "\xFF\xFE not text");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.md"));
    EXPECT_EQ(create_file(state, "../out.md", "").error().message, "Path escapes vault directory");
}

}  // namespace
}  // namespace quorvane
