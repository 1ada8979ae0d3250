/*
 * Exercises the vault's file operations on real files: reading, writing, creating, deleting,
 * moving, revealing and replacing many notes at once. The tests call an operation on a VaultState
 * rooted in a temporary folder, compare the result or the literal error text, and then usually
 * look at the disk, because a refused or failed call must leave no changed text, new folder or
 * temporary name. Failures that need special surroundings get them for real: a child process with
 * a file-size limit, a small tmpfs, or a desktop built from files and environment variables. The
 * reveal tests start this same program again and read its answer back from a file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "temp_dir.hpp"
#include "vault/file_ops.hpp"
#include "vault/file_stamps.hpp"
#include "vault/reveal.hpp"

namespace quorvane {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

class FileOpsTest : public ::testing::Test {
protected:
    // Declared before state, which is built from its path; members are constructed in this order
    // and destroyed in reverse.
    TempDir dir;
    VaultState state{dir.path()};
};

TEST_F(FileOpsTest, ReadFileAnswersTextOrTheExactFailure) {
    write_text(dir / "a.md", "caf\xC3\xA9\r\nline");
    // The byte 0xFF can't occur anywhere in UTF-8, so this file exists and can be read but isn't
    // text.
    write_text(dir / "bin.dat", "ok\xFF");
    fs::create_directories(dir / "folder");
    // The leading slash means the vault's root, not the filesystem's, and the CRLF must come back
    // without being turned into a bare LF.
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
    // The folders new and new/sub don't exist yet, so this write has to make both before it can
    // place the note.
    auto first = write_file(state, "new/sub/note.md", "hello");
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_TRUE(first->created);
    // Empty content is an ordinary write: the note stays and is cut to zero bytes, and created is
    // false because the name was already there.
    auto second = write_file(state, "new/sub/note.md", "");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->created);
    EXPECT_EQ(read_text(dir / "new/sub/note.md"), "");
    EXPECT_EQ(names_in(dir / "new/sub"), std::vector<std::string>{"note.md"});  // no temporary left
    EXPECT_TRUE(write_file(state, ".gitkeep", "")->created);
}

TEST_F(FileOpsTest, WriteFileRefusesAFolderAndEscapes) {
    fs::create_directories(dir / "folder/inner");
    // The folder holds an entry, so the check two lines down would notice if the refusal had
    // emptied or replaced it.
    EXPECT_EQ(write_file(state, "folder", "x").error().message, "Is a directory (os error 21)");
    EXPECT_EQ(write_file(state, "../x.md", "x").error().message, "Path escapes vault directory");
    EXPECT_EQ(names_in(dir / "folder"), std::vector<std::string>{"inner"});
    // This is where "../x.md" would land if the path were joined to the root without a check.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x.md"));
}

TEST_F(FileOpsTest, WriteFileKeepsPermissionsAndWritesThroughLinks) {
    write_text(dir / "private.md", "old");
    ::chmod((dir / "private.md").c_str(), 0640);
    // The mode 0640 is neither the 0644 a new file gets under the common umask 022 nor the 0600 of
    // a file from mkstemp, so a replacement that forgets to carry the mode over shows up here.
    ASSERT_TRUE(write_file(state, "private.md", "new"));
    struct stat st {};
    ::stat((dir / "private.md").c_str(), &st);
    // The mask 07777 drops the file-type bits of st_mode and keeps the permission, set-id and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    write_text(dir / "real/target.md", "old");
    // A relative link target is resolved from the folder that holds the link, here the vault's
    // root.
    fs::create_symlink("real/target.md", dir / "alias.md");
    auto through = write_file(state, "alias.md", "via link");
    ASSERT_TRUE(through) << through.error().message;
    EXPECT_FALSE(through->created);
    // Renaming a new file over alias.md would turn the link into a plain file and leave the target
    // old; this check and the next rule out both.
    EXPECT_TRUE(fs::is_symlink(dir / "alias.md"));
    EXPECT_EQ(read_text(dir / "real/target.md"), "via link");
}

// Runs write_file in a child process whose file-size limit makes the write
// fail midway, as a full disk would; answers the child's error text.
std::string write_with_size_limit(const fs::path& root, const std::string& rel, const std::string& content,
                                  rlim_t limit) {
    // A file-size limit applies to a whole process, so it's set in a child and can't hinder later
    // tests. The child builds its own VaultState, and only the returned string is used here.
    return testing::in_child_with_file_size_limit(limit, [&] {
        VaultState child_state{root};
        const auto result = write_file(child_state, rel, content);
        return result ? std::string("ok") : result.error().message;
    });
}

TEST_F(FileOpsTest, AWriteThatFailsMidwayLeavesThePreviousTextAndNoTemporary) {
    const std::string old_text = "years of writing\n";
    write_text(dir / "notes/keep.md", old_text);
    // 256 KiB against a limit of 64 KiB: the write can start but can't finish, which is the case
    // where writing straight into the note would have destroyed the old text.
    const std::string big(256 * 1024, 'x');
    EXPECT_EQ(write_with_size_limit(dir.path(), "notes/keep.md", big, 64 * 1024), "File too large (os error 27)");
    EXPECT_EQ(read_text(dir / "notes/keep.md"), old_text);
    EXPECT_EQ(names_in(dir / "notes"), std::vector<std::string>{"keep.md"});
}

TEST_F(FileOpsTest, AWriteOrCreatePastTheNameLimitsLeavesNoFolderItMade) {
    write_text(dir / "kept/old.md", "old");
    // Linux filesystems commonly allow 255 bytes for one name, so 300 is refused wherever it
    // stands in the path, as a folder or as the note.
    const std::string long_name(300, 'x');
    std::string deep;  // past the length of a whole path, each name within its own limit
    // Each level adds 121 bytes, so 40 levels make 4840, past Linux's path limit of 4096, while a
    // single name of 120 stays well below 255.
    for (int level = 0; level < 40; ++level) deep += std::string(120, 'd') + "/";
    const std::string paths[] = {
        "new/sub/" + long_name + ".md",
        "new/" + long_name + "/c.md",
        "kept/new/" + long_name + ".md",
        deep + "note.md",
    };
    // Taken once, before the loop: neither "new" nor the first "ddd" folder may remain after an
    // attempt, even where the leading folders could have been made.
    const auto before = names_in(dir.path());
    for (const auto& path : paths) {
        const auto written = write_file(state, path, "text");
        ASSERT_FALSE(written) << path.substr(0, 40);
        EXPECT_EQ(written.error().message, "File name too long (os error 36)") << path.substr(0, 40);
        // The same path goes through create_file as well, so both ways of making a note must clean
        // up the folders they made.
        const auto created = create_file(state, path, "text");
        ASSERT_FALSE(created) << path.substr(0, 40);
        EXPECT_EQ(created.error().message, "File name too long (os error 36)") << path.substr(0, 40);
        EXPECT_EQ(names_in(dir.path()), before) << path.substr(0, 40);
        // The third path starts in a folder that was already there: kept/new must be gone, but
        // kept and its note must stay.
        EXPECT_EQ(names_in(dir / "kept"), std::vector<std::string>{"old.md"}) << path.substr(0, 40);
    }
}

TEST(WriteFileOnAFullDisk, LeavesThePreviousText) {
    TempDir dir;
    // A small tmpfs is a real full disk; it needs the right to mount.
    if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here; the size-limit test covers the failure path";
    }
    // Destruction runs backwards: state first, then this unmount, then dir, so the temporary
    // folder is no longer a mount point when its own destructor runs. MNT_DETACH lets the unmount
    // go through even while something on it is still in use.
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir.path()};
    VaultState state{dir.path()};
    // Written after the mount, so the old text lives on the small disk itself and shares its 256
    // KiB with the attempted write of 1 MiB.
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
    // A link to a folder is the risky case: a recursive delete that followed it would empty kept.
    fs::create_directory_symlink(dir / "kept", dir / "link");
    EXPECT_TRUE(delete_path(state, "a.md"));
    EXPECT_TRUE(delete_path(state, "folder"));
    EXPECT_TRUE(delete_path(state, "link"));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept"});
    EXPECT_TRUE(fs::exists(dir / "kept/inside.md"));  // what the link pointed to is untouched
    EXPECT_EQ(delete_path(state, "missing").error().message, "No such file or directory (os error 2)");
    EXPECT_EQ(delete_path(state, "../x").error().message, "Path escapes vault directory");
    // Four spellings of the root: empty, a lone slash, a path that climbs back to it, and a
    // backslash, which counts as a separator. The check has to look at the resolved path, not at
    // the text given.
    for (const char* root_alias : {"", "/", "kept/..", "\\"}) {
        EXPECT_EQ(delete_path(state, root_alias).error().message, "The vault folder itself cannot be deleted") << root_alias;
    }
    EXPECT_TRUE(fs::exists(dir / "kept/inside.md"));
}

TEST_F(FileOpsTest, MovePathMovesAndAnswersTheCleanedDestination) {
    write_text(dir / "a.md", "A");
    write_text(dir / "folder/n.md", "N");
    // The answer is the destination in its cleaned form, relative to the root and with forward
    // slashes, so a caller can go on using it as the note's path.
    EXPECT_EQ(*move_path(state, "/a.md", "b.md"), "b.md");
    EXPECT_EQ(read_text(dir / "b.md"), "A");
    EXPECT_EQ(*move_path(state, "b.md", "x\\y\\z.md"), "x/y/z.md");  // parents created
    EXPECT_EQ(read_text(dir / "x/y/z.md"), "A");
    EXPECT_EQ(*move_path(state, "folder", "archive/folder"), "archive/folder");
    EXPECT_EQ(read_text(dir / "archive/folder/n.md"), "N");
    // No item called "nothing" exists, yet the move succeeds: after cleaning, both texts are
    // "nothing", and that comparison comes before the look for the source.
    EXPECT_EQ(*move_path(state, "nothing", "/nothing"), "nothing");  // equal texts: nothing is checked
}

TEST_F(FileOpsTest, MovePathRefusesWithTheExactMessageAndTouchesNothing) {
    write_text(dir / "a/n.md", "");
    write_text(dir / "f.md", "");
    write_text(dir / "taken.md", "");
    // An existence check that follows links would call this name free; the move must see the link
    // itself and treat the name as taken.
    fs::create_symlink("nowhere", dir / "dangling");
    struct Case {
        std::string from, to, message;
    };
    // Some rows depend on the order of the checks: "//" cleans to nothing and counts as not given,
    // and "a/.." resolves to the root and gets its own message. "f.md/b" shows that the rule
    // against moving into itself also holds when the source is a file.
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

// Each reveal runs in a child of its own, with a private desktop set up
// before GLib first reads it (GLib keeps the folders it read for the life of
// the process): no session bus, so no file manager service, and the folder
// apps and launcher the case gives.
class RevealTest : public FileOpsTest {
protected:
    struct Desktop {
        // Desktop entries for folders: file name, Exec line.
        std::vector<std::pair<std::string, std::string>> folder_apps;
        // When empty, no mimeapps.list is written, and the choice falls to the entries listed in
        // mimeinfo.cache.
        std::string default_app;  // named in mimeapps.list, or none
        bool launcher = true;     // an xdg-open on PATH
    };

    // The reveal's error message, or "ok"; what the launcher got, if it ran.
    std::pair<std::string, std::string> reveal_in(const Desktop& desktop, const std::string& rel) {
        // Everything for the desktop goes under desk, not dir, so the vault being revealed holds
        // nothing but the test's own notes.
        const fs::path home = desk / "home";
        fs::create_directories(home / "share/applications");
        fs::create_directories(home / "config");
        fs::create_directories(home / "system");
        fs::create_directories(home / "bin");
        for (const auto& [name, exec] : desktop.folder_apps) {
            write_text(home / "share/applications" / name,
                       "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nMimeType=inode/directory;\n");
        }
        // As update-desktop-database indexes them: the desktop's fallback when no default is named.
        std::string cache = "[MIME Cache]\ninode/directory=";
        // Every entry ends with a semicolon, so two apps give
        // "inode/directory=a.desktop;b.desktop;".
        for (const auto& entry : desktop.folder_apps) cache += entry.first + ";";
        if (!desktop.folder_apps.empty()) write_text(home / "share/applications/mimeinfo.cache", cache + "\n");
        if (!desktop.default_app.empty()) {
            write_text(home / "config/mimeapps.list", "[Default Applications]\ninode/directory=" + desktop.default_app + "\n");
        }
        const fs::path record = home / "launched.txt";
        if (desktop.launcher) {
            // The fake launcher records its argument count and first argument. It writes to a
            // .part file and renames it, so the parent, which polls for the final name, can't read
            // half a record. mv is given by its full path because PATH holds only the test's bin
            // folder.
            write_text(home / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record.string() + ".part' && /bin/mv '" +
                                                  record.string() + ".part' '" + record.string() + "'\n");
            ::chmod((home / "bin/xdg-open").c_str(), 0755);
        }
        // Any program a folder app names exists, as the desktop requires of an entry it lists.
        for (const char* program : {"files", "quorvane"}) {
            write_text(home / "bin" / program, "#!/bin/sh\n");
            ::chmod((home / "bin" / program).c_str(), 0755);
        }
        const fs::path answer = home / "said.txt";
        const pid_t child = ::fork();
        if (child == 0) {
            // Set after the fork, so only the child's environment changes. PATH is replaced, not
            // extended; that's how a case without a launcher hides an xdg-open installed on the
            // machine.
            for (const auto& [name, value] : {std::pair<const char*, fs::path>{"HOME", home}, {"XDG_DATA_HOME", home / "share"},
                                              {"XDG_CONFIG_HOME", home / "config"}, {"XDG_DATA_DIRS", home / "system"},
                                              {"XDG_CONFIG_DIRS", home / "system"}, {"PATH", home / "bin"},
                                              {"QUORVANE_REVEAL_VAULT", dir.path()}, {"QUORVANE_REVEAL_ITEM", rel},
                                              {"QUORVANE_REVEAL_ANSWER", answer}}) {
                ::setenv(name, value.c_str(), 1);
            }
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvane-bus", 1);
            // A fresh program: this one's GLib may have read the real desktop already.
            ::execl("/proc/self/exe", "vault_tests", "--gtest_also_run_disabled_tests",
                    "--gtest_filter=RevealChild.DISABLED_RevealsWhatItIsTold", static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit ends the copy at once, so it doesn't go on
            // running the parent's remaining tests or its exit handlers.
            _exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        std::error_code missing;
        // The child answers through a file, which keeps the message apart from what the test
        // framework prints. A child that died early leaves no file and gets a text no case
        // expects.
        const std::string said = fs::exists(answer, missing) ? read_text(answer) : "the child said nothing";
        // The launcher runs on its own: wait (30 s at most) until it has written its record.
        std::string launched;
        // There's no wait after an error or without a launcher, since no record is expected then.
        if (said == "ok" && desktop.launcher) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            std::error_code ec;
            while (!fs::exists(record, ec) && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        std::error_code ec;
        // Looked for even after an error, so a launcher that ran when it shouldn't have is
        // reported to the test.
        if (fs::exists(record, ec)) launched = read_text(record);
        return {said, launched};
    }

    TempDir desk;
};

TEST_F(RevealTest, OpensTheContainingFolderWithThePathAsOneArgument) {
    // If the path went through a shell unquoted, the spaces would split it, the ampersand would
    // cut the command, and the $(...) would create a file named pwned.
    const std::string tricky = "odd $(touch pwned) & 'name'";
    write_text(dir / tricky / "n.md", "");
    const auto [said, launched] = reveal_in({.folder_apps = {{"files.desktop", "files %U"}}, .default_app = "files.desktop"},
                                            tricky + "/n.md");
    EXPECT_EQ(said, "ok");
    // The leading 1 is the argument count: the whole folder path arrived as a single argument, and
    // it's the folder holding the note, not the note.
    EXPECT_EQ(launched, "1\n" + (dir / tricky).string() + "\n");
    EXPECT_FALSE(fs::exists(dir / tricky / "pwned"));
    // A relative name, so this looks in the working directory, which the child and its launcher
    // inherit unless they change it.
    EXPECT_FALSE(fs::exists("pwned"));
}

// A folder handed to Quorvane would only open as a workspace, and a desktop
// with no app for folders shows nothing: both are said, and nothing is started.
TEST_F(RevealTest, SaysSoWhenNoFileManagerOrOnlyQuorvaneWouldShowIt) {
    write_text(dir / "n.md", "");
    // The child runs this same executable, so an Exec line with this path names the very program
    // doing the reveal, whatever the entry is called.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    struct Case {
        const char* what;
        Desktop desktop;
        std::string said;
    };
    const Case cases[] = {
        {"no app for folders", {}, kNoFolderApp},
        {"Quorvane's own entry is the default",
         {.folder_apps = {{"com.quorvane.app.desktop", "quorvane %U"}, {"files.desktop", "files %U"}},
          .default_app = "com.quorvane.app.desktop"},
         kFoldersOpenInQuorvane},
        {"Quorvane's own entry is the only one", {.folder_apps = {{"com.quorvane.app.desktop", "quorvane %U"}}, .default_app = ""},
         kFoldersOpenInQuorvane},
        {"an entry under another name starts this very program",
         {.folder_apps = {{"my-build.desktop", self + " %U"}}, .default_app = "my-build.desktop"}, kFoldersOpenInQuorvane},
        {"a file manager but no launcher",
         {.folder_apps = {{"files.desktop", "files %U"}}, .default_app = "files.desktop", .launcher = false},
         kNoFileManager},
    };
    for (const auto& c : cases) {
        // Clears the entries, the launcher, the answer and any record of the row before; a
        // leftover xdg-open would spoil the row that must have none.
        fs::remove_all(desk / "home");
        const auto [said, launched] = reveal_in(c.desktop, "n.md");
        EXPECT_EQ(said, c.said) << c.what;
        EXPECT_EQ(launched, "") << c.what;
    }
}

// Runs only as RevealTest's child, in the desktop the parent set up: disabled,
// so a plain run of the suite neither runs it nor counts it.
TEST(RevealChild, DISABLED_RevealsWhatItIsTold) {
    const char* vault = std::getenv("QUORVANE_REVEAL_VAULT");
    // The parent sets all three variables together, so this one check also covers the item and the
    // answer file read below.
    if (!vault) GTEST_SKIP() << "only run by RevealTest";
    VaultState state{fs::path(vault)};
    const auto shown = reveal_path(state, std::getenv("QUORVANE_REVEAL_ITEM"));
    write_text(std::getenv("QUORVANE_REVEAL_ANSWER"), shown ? "ok" : shown.error().message);
}

TEST_F(RevealTest, ReportsMissingItems) {
    // Called in this process without a prepared desktop: neither path names an item in the vault,
    // so the expected errors don't depend on one.
    EXPECT_EQ(reveal_path(state, "missing.md").error().message, "Path not found");
    EXPECT_EQ(reveal_path(state, "../x").error().message, "Path escapes vault directory");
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

    // These bytes aren't valid UTF-8. The name must count as taken even though the content
    // couldn't be read as a note.
    write_text(dir / "binary.md", "\xFF\xFE not text");
    fs::create_directories(dir / "folder");
    fs::create_symlink("nowhere", dir / "dangling.md");
    // A note, an unreadable file, a folder and a dangling link all occupy their name, and all give
    // the same message.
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

namespace quorvane {
namespace {

// Many notes replaced in runs: each holds its new text, its stamp is the one
// a later save checks against, its mode stays, a note with another hard link
// keeps it, and no temporary name is left in any folder.
TEST(ReplaceTexts, ReplacesEveryNoteInOrderWithItsStampAndLeavesNoTemporaryFile) {
    TempDir dir;
    VaultState state{dir.path()};
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    for (int i = 0; i < 150; ++i) {  // more than one run
        // i % 3 spreads the notes over three folders: 0 gives "n0.md", 1 gives "sub1/n1.md", 2
        // gives "sub2/n2.md", 3 gives "n3.md" again, with 50 in each folder.
        paths.push_back((i % 3 ? "sub" + std::to_string(i % 3) + "/" : std::string()) + "n" + std::to_string(i) + ".md");
        write_text(dir / paths.back(), "old " + std::to_string(i));
        texts.push_back("new " + std::to_string(i));
    }
    ::chmod((dir / paths[4]).c_str(), 0600);
    // paths[7] is "sub1/n7.md"; the second name sits in the root, so both names share one file
    // across folders.
    fs::create_hard_link(dir / paths[7], dir / "other-name.md");
    std::vector<NoteReplacement> notes;
    for (std::size_t i = 0; i < paths.size(); ++i) notes.push_back({paths[i], texts[i]});
    std::vector<std::size_t> order;
    std::size_t placed = 0;
    // The callback gets the index of each note, and placed is filled through a reference, so the
    // count is still there when the call returns an error instead of stamps.
    auto stamps = replace_texts(state, notes, [&](std::size_t i) { order.push_back(i); }, placed);
    ASSERT_TRUE(stamps) << stamps.error().message;
    EXPECT_EQ(placed, paths.size());
    ASSERT_EQ(stamps->size(), paths.size());
    // The stamps are read afresh from disk to compare with the returned ones. If they differed, a
    // later save would take the program's own write for someone else's change.
    const auto now = file_stamps(state, paths);
    ASSERT_TRUE(now);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(read_text(dir / paths[i]), texts[i]) << paths[i];
        ASSERT_TRUE((*now)[i]);
        EXPECT_TRUE(same_text_stamp((*stamps)[i], *(*now)[i])) << paths[i] << ": " << (*stamps)[i];
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir / paths[4]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Renaming a new file over paths[7] would have left this second name with the old text.
    EXPECT_EQ(read_text(dir / "other-name.md"), texts[7]);  // written in place: both names see it
    for (const char* folder : {"", "sub1", "sub2"}) {
        for (const auto& name : names_in(dir / folder)) EXPECT_FALSE(name.starts_with(".quorvane-tmp")) << name;
    }
}

// A note that cannot be written stops the replacing there: the notes before
// it hold their new text (the caller puts them back), the rest are untouched.
TEST(ReplaceTexts, AFailureStopsAtItsNoteAndSaysHowManyWerePlaced) {
    TempDir dir;
    VaultState state{dir.path()};
    for (const char* name : {"a.md", "c.md"}) write_text(dir / name, "old");
    // A folder under the note's name makes the middle replacement fail for any user, which a
    // permission bit wouldn't do for root.
    fs::create_directories(dir / "b.md");  // a folder where a note was
    const std::vector<NoteReplacement> notes{{"a.md", "new"}, {"b.md", "new"}, {"c.md", "new"}};
    std::size_t placed = 0;
    auto stamps = replace_texts(state, notes, nullptr, placed);
    ASSERT_FALSE(stamps);
    // The count equals the index of the note that failed: a.md was placed, b.md at index 1 was
    // not. A caller undoing the work has to restore exactly the first placed notes.
    EXPECT_EQ(placed, 1u);
    EXPECT_EQ(read_text(dir / "a.md"), "new");
    EXPECT_EQ(read_text(dir / "c.md"), "old");
    EXPECT_TRUE(fs::is_directory(dir / "b.md"));
    for (const auto& name : names_in(dir.path())) EXPECT_FALSE(name.starts_with(".quorvane-tmp")) << name;
}

}  // namespace
}  // namespace quorvane
