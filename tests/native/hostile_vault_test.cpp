// A vault someone else made: links out of it, pipes, devices, huge files,
// read-only notes, hard links, unreadable folders, and saves killed midway.
// Every case asserts what is on disk afterwards, inside and outside the vault.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <functional>
#include <future>
#include <random>
#include <regex>
#include <thread>

#include "temp_dir.hpp"
#include "vault/file_ops.hpp"
#include "vault/file_stamps.hpp"
#include "vault/listing.hpp"
#include "vault/reveal.hpp"
#include "vault/temp_files.hpp"

namespace quorvane {
namespace {

using testing::names_in;
using testing::read_text;
using testing::run_process;
using testing::TempDir;
using testing::write_text;

// Compared as the exact text of the error in the table of link cases, and spelled out again in the
// table of main failures, so a change of wording in the file operations has to be made in both
// places.
constexpr const char* kEscapes = "Path escapes vault directory";

// A scratch folder holding the vault and, beside it, files that must never be
// read or changed through the vault.
class HostileVault : public ::testing::Test {
protected:
    // Relative targets resolve from the folder holding the link, so "../outside/secret.md" in the
    // vault lands beside the vault in scratch. Two links dangle on purpose: a write that followed
    // dangling.md would create new.md outside, while dangling_in.md points at a place inside where
    // creating the file is allowed.
    void SetUp() override {
        fs::create_directories(vault);
        write_text(outside / "secret.md", "outside secret");
        write_text(vault / "real/a.md", "inside a");
        fs::create_symlink("../outside/secret.md", vault / "notes.md");
        fs::create_symlink(outside / "secret.md", vault / "abs.md");
        fs::create_symlink("../outside", vault / "shared");
        fs::create_symlink("../outside/new.md", vault / "dangling.md");
        fs::create_symlink("real/a.md", vault / "inside.md");
        fs::create_symlink(vault / "real/a.md", vault / "absinside.md");
        fs::create_symlink("real/new.md", vault / "dangling_in.md");
    }

    // The list of names shows a file created, moved or deleted outside, and the text shows one
    // overwritten in place; neither check alone would notice both.
    void expect_outside_untouched() {
        EXPECT_EQ(names_in(outside), std::vector<std::string>{"secret.md"});
        EXPECT_EQ(read_text(outside / "secret.md"), "outside secret");
    }

    // Members are built in this order, so scratch must come first: the two paths derive from it,
    // and state takes the vault path. All of them exist before SetUp runs, which means state is
    // given a path whose folder is only created afterwards.
    TempDir scratch;
    fs::path vault = scratch / "vault";
    fs::path outside = scratch / "outside";
    VaultState state{vault};
};

TEST_F(HostileVault, NothingReachesOutsideThroughLinks) {
    // Each operation is held as a function and runs only in the loop below, so the look at the
    // outside folder follows directly on the call that might have changed it.
    struct Case {
        std::string what;
        std::function<std::string()> run;
    };
    // Generic because the operations return results of different value types. An operation that
    // wrongly succeeds yields "ok", which can't equal the expected message, so it shows up as an
    // ordinary mismatch.
    const auto error_of = [](const auto& result) { return result ? std::string("ok") : result.error().message; };
    const Case cases[] = {
        {"read a relative link out", [&] { return error_of(read_file(state, "notes.md")); }},
        {"read an absolute link out", [&] { return error_of(read_file(state, "abs.md")); }},
        {"read through a folder link", [&] { return error_of(read_file(state, "shared/secret.md")); }},
        {"write a relative link out", [&] { return error_of(write_file(state, "notes.md", "x")); }},
        {"write an absolute link out", [&] { return error_of(write_file(state, "abs.md", "x")); }},
        {"write through a folder link", [&] { return error_of(write_file(state, "shared/secret.md", "x")); }},
        {"write a new file in a linked folder", [&] { return error_of(write_file(state, "shared/new.md", "x")); }},
        {"write a new folder in a linked folder", [&] { return error_of(write_file(state, "shared/deep/n.md", "x")); }},
        {"write through a dangling link out", [&] { return error_of(write_file(state, "dangling.md", "x")); }},
        {"create in a linked folder", [&] { return error_of(create_file(state, "shared/c.md", "x")); }},
        {"delete through a folder link", [&] { return error_of(delete_path(state, "shared/secret.md")); }},
        {"move out of a linked folder", [&] { return error_of(move_path(state, "shared/secret.md", "stolen.md")); }},
        {"move into a linked folder", [&] { return error_of(move_path(state, "real/a.md", "shared/a.md")); }},
        {"locate through a folder link", [&] { return error_of(abs_path(state, "shared/secret.md")); }},
        {"show through a folder link", [&] { return error_of(reveal_path(state, "shared/secret.md")); }},
    };
    // The cases run in order on one vault without a reset, so each relies on the refused calls
    // before it having changed nothing inside either; real/a.md, for one, has to survive as the
    // source of a refused move.
    for (const auto& c : cases) {
        EXPECT_EQ(c.run(), kEscapes) << c.what;
        expect_outside_untouched();
    }
    // Asking for several paths succeeds as a whole even when some lead out: those entries are
    // empty and the answers keep the order of the question. The last path is a link that stays
    // inside, which shows that links as such aren't what is refused.
    auto stamps = file_stamps(state, {"notes.md", "abs.md", "shared/secret.md", "inside.md"});
    ASSERT_TRUE(stamps);
    EXPECT_EQ((*stamps)[0], std::nullopt);
    EXPECT_EQ((*stamps)[1], std::nullopt);
    EXPECT_EQ((*stamps)[2], std::nullopt);
    EXPECT_NE((*stamps)[3], std::nullopt);
    // A successful move out of the linked folder would have put stolen.md inside the vault, where
    // the check of the outside folder doesn't look.
    EXPECT_FALSE(fs::exists(vault / "stolen.md"));
    EXPECT_EQ(read_text(vault / "real/a.md"), "inside a");
}

TEST_F(HostileVault, AReadThroughALinkOutTellsNothingOfWhetherTheOutsideFileExists) {
    // Each way out twice: to the outside file that exists and to one that does not.
    fs::create_symlink("../outside/missing.md", vault / "notes-missing.md");
    fs::create_symlink(outside / "missing.md", vault / "abs-missing.md");
    // The first hop of these two chains stays in the vault and only the second leaves it, so
    // looking at a link's immediate target isn't enough to find the escape.
    fs::create_symlink("notes.md", vault / "chain.md");
    fs::create_symlink("dangling.md", vault / "chain-missing.md");
    // This link sits one folder deeper, so it takes two steps up: from vault/real to vault, then
    // to scratch, which holds outside.
    fs::create_symlink("../../outside/secret.md", vault / "real/up.md");
    fs::create_symlink("../../outside/missing.md", vault / "real/up-missing.md");
    const std::pair<const char*, const char*> pairs[] = {
        {"notes.md", "notes-missing.md"},
        {"abs.md", "abs-missing.md"},
        {"shared/secret.md", "shared/missing.md"},
        {"shared/secret.md", "shared/no-folder/missing.md"},
        {"chain.md", "chain-missing.md"},
        {"real/up.md", "real/up-missing.md"},
    };
    for (const auto& [there, missing] : pairs) {
        const auto existing = read_file(state, there);
        const auto absent = read_file(state, missing);
        ASSERT_FALSE(existing) << there;
        ASSERT_FALSE(absent) << missing;
        // Equality alone would also hold if both reads answered NotFound, so the kind is pinned as
        // well. Any difference between the two errors would let a caller probe which files exist
        // outside the vault.
        EXPECT_EQ(absent.error(), existing.error()) << there << " / " << missing;
        EXPECT_EQ(absent.error().kind, ErrorKind::Escapes) << missing;
    }
    // Inside, a missing file is still missing.
    for (const char* missing : {"dangling_in.md", "real/none.md", "none.md"}) {
        // dangling_in.md is a link whose missing target lies inside, so it must count as missing
        // and not as an escape: where a dangling link leads decides the answer, not the fact that
        // it dangles.
        EXPECT_EQ(read_file(state, missing).error().kind, ErrorKind::NotFound) << missing;
    }
    expect_outside_untouched();
}

TEST_F(HostileVault, LinksThatStayInsideKeepWorking) {
    EXPECT_EQ(*read_file(state, "inside.md"), "inside a");
    EXPECT_EQ(*read_file(state, "absinside.md"), "inside a");  // absolute, but pointing inside

    ASSERT_TRUE(write_file(state, "inside.md", "through the link"));
    // Reading the text back through the name wouldn't reveal a save that replaced the link with a
    // regular file; the link must survive and its target must hold the new text.
    EXPECT_TRUE(fs::is_symlink(vault / "inside.md"));
    EXPECT_EQ(read_text(vault / "real/a.md"), "through the link");
    ASSERT_TRUE(write_file(state, "absinside.md", "absolute link"));
    EXPECT_TRUE(fs::is_symlink(vault / "absinside.md"));
    EXPECT_EQ(read_text(vault / "real/a.md"), "absolute link");

    auto created = write_file(state, "dangling_in.md", "made at the target");
    ASSERT_TRUE(created) << created.error().message;
    // The name dangling_in.md existed before the write, but only as a link. The answer still
    // reports a creation, because the file it leads to is new.
    EXPECT_TRUE(created->created);
    EXPECT_TRUE(fs::is_symlink(vault / "dangling_in.md"));
    EXPECT_EQ(read_text(vault / "real/new.md"), "made at the target");
    EXPECT_EQ(names_in(vault / "real"), (std::vector<std::string>{"a.md", "new.md"}));  // no temporary left

    // The link itself is inside: it can be moved and deleted, and what it names stays.
    ASSERT_TRUE(move_path(state, "notes.md", "moved.md"));
    EXPECT_TRUE(fs::is_symlink(vault / "moved.md"));
    ASSERT_TRUE(delete_path(state, "moved.md"));
    ASSERT_TRUE(delete_path(state, "shared"));
    // symlink_status looks at the link itself. A plain exists follows the link, so it would also
    // answer false if the delete had removed the target and left the link behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(vault / "shared")));
    expect_outside_untouched();
}

TEST_F(HostileVault, AFolderSwappedForALinkIsNotFollowedWhenDeleted) {
    write_text(vault / "box/inner/n.md", "n");
    fs::create_symlink("../../outside", vault / "box/inner/out");
    ASSERT_TRUE(delete_path(state, "box"));
    EXPECT_FALSE(fs::exists(vault / "box"));
    expect_outside_untouched();
}

TEST(SpecialFiles, PipesDevicesAndHugeFilesAreRefusedWithoutWaiting) {
    TempDir dir;
    VaultState state{dir.path()};
    ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0644), 0);
    write_text(dir / "huge.md", "");
    // Extends the empty file to one byte past the limit without writing the text, so the size is
    // just over what a read accepts while next to no disk space is used.
    ASSERT_EQ(::truncate((dir / "huge.md").c_str(), static_cast<off_t>(kMaxTextBytes) + 1), 0);
    write_text(dir / ".gitignore", "ignored.md\n");
    // Making a device node needs privileges, so an ordinary run can't create it; the device case
    // below then is left out instead of failing.
    const bool device = ::mknod((dir / "zero.md").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;

    // Each call must answer on its own: a blocked open of the pipe would never return.
    const auto answered = [](auto call) {
        auto future = std::async(std::launch::async, call);
        return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? future.get() : std::string("blocked");
    };
    const auto error_of = [](const auto& result) { return result ? std::string("ok") : result.error().message; };
    EXPECT_EQ(answered([&] { return error_of(read_file(state, "pipe.md")); }), kNotRegularFile);
    EXPECT_EQ(answered([&] { return error_of(write_file(state, "pipe.md", "x")); }), kNotRegularFile);
    EXPECT_EQ(answered([&] { return error_of(read_file(state, "huge.md")); }), kFileTooLarge);
    if (device) {
        EXPECT_EQ(answered([&] { return error_of(read_file(state, "zero.md")); }), kNotRegularFile);
    }
    auto stamps = file_stamps(state, {"pipe.md"});
    EXPECT_EQ(stamps->front(), std::nullopt);
    // The pipe is still a pipe, and a listing of the vault does not open it.
    struct stat st {};
    // lstat reads the file's type without opening it. It also shows that the refused write didn't
    // put a regular file in the pipe's place, as a save that renames a new file over the name
    // would have done.
    ASSERT_EQ(::lstat((dir / "pipe.md").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(answered([&] { return error_of(list_tree(state)); }) == "ok");
}

TEST(SpecialFiles, AGitignoreThatIsAPipeIsNoListAndDoesNotHang) {
    TempDir dir;
    VaultState state{dir.path()};
    ASSERT_EQ(::mkfifo((dir / ".gitignore").c_str(), 0644), 0);
    write_text(dir / "a.md", "a");
    auto future = std::async(std::launch::async, [&] { return list_files(state); });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // With a pipe as .gitignore no ignore rules apply, so a.md is listed, and the pipe itself
    // doesn't appear among the files.
    EXPECT_EQ(*future.get(), std::vector<std::string>{"a.md"});
}

TEST(HardLinks, ASaveKeepsEveryNameOfTheFileOneFile) {
    TempDir dir;
    VaultState state{dir.path()};
    write_text(dir / "note.md", "old");
    ASSERT_EQ(::link((dir / "note.md").c_str(), (dir / "twin.md").c_str()), 0);
    // Renaming a new file over note.md would give that name a new inode and leave twin.md with the
    // old text, so a file with several names has to be written in place. The second, shorter save
    // shows that the rest is cut off: without that, the twin would read "shortext, longer than the
    // old".
    ASSERT_TRUE(write_file(state, "note.md", "new text, longer than the old"));
    ASSERT_TRUE(write_file(state, "note.md", "short"));
    struct stat a {}, b {};
    ::stat((dir / "note.md").c_str(), &a);
    ::stat((dir / "twin.md").c_str(), &b);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(read_text(dir / "twin.md"), "short");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"note.md", "twin.md"}));
}

// A folder the ordinary user can reach, with items owned as each case says.
class Permissions : public ::testing::Test {
protected:
    // Opens the scratch folder to everyone, so a refusal in these tests comes from the modes a
    // test sets on its own items and not from the folder around them.
    void SetUp() override {
        ::chmod(dir.path().c_str(), 0777);
    }
    // Changing the owner takes root, and only a root run needs it; otherwise the files already
    // belong to the user running the test. It affects the one path given and nothing below it, so
    // a tree has to be handed over item by item.
    void give(const fs::path& path) {
        if (::geteuid() == 0) ::chown(path.c_str(), 65534, 65534);
    }
    TempDir dir;
    VaultState state{dir.path()};
};

TEST_F(Permissions, SavesHonourPermissionsAndStillWorkInAReadOnlyFolder) {
    const auto error_of = [](const auto& result) { return result ? std::string("ok") : result.error().message; };
    // A read-only note: refused, left as it was.
    write_text(dir / "readonly.md", "keep me");
    // The folder around this note is writable by everyone, so replacing the note by rename would
    // succeed. The refusal therefore has to come from the note's own mode, which a rename never
    // consults.
    give(dir / "readonly.md");
    ::chmod((dir / "readonly.md").c_str(), 0444);
    // A writable note in a folder the user may not write: saved in place.
    write_text(dir / "locked/note.md", "old");
    // Only the note changes hands, not its folder. Creating a temporary file or renaming needs
    // write permission on the folder, so the one way left to save is to write into the existing
    // file.
    give(dir / "locked/note.md");
    ::chmod((dir / "locked").c_str(), 0555);

    // Root bypasses permission bits, so the three saves have to run as an ordinary user for the
    // modes to count. Their outcomes come back as one string, in the order of the calls, separated
    // by bars.
    const std::string answers = testing::as_ordinary_user([&] {
        return error_of(write_file(state, "readonly.md", "changed")) + "|" +
               error_of(write_file(state, "locked/note.md", "saved in place")) + "|" +
               error_of(write_file(state, "locked/new.md", "no room"));
    });
    EXPECT_EQ(answers, "Permission denied (os error 13)|ok|Permission denied (os error 13)");
    EXPECT_EQ(read_text(dir / "readonly.md"), "keep me");
    EXPECT_EQ(read_text(dir / "locked/note.md"), "saved in place");
    // Neither the refused new.md nor a temporary file may remain. The folder's mode is put back
    // right after, since an ordinary user couldn't delete what lies in a folder that can't be
    // written.
    EXPECT_EQ(names_in(dir / "locked"), std::vector<std::string>{"note.md"});
    ::chmod((dir / "locked").c_str(), 0755);
}

// What the page decides on: each main way a file command fails carries its
// kind, and the message it always had. Run as an ordinary user, for whom a
// folder's permissions hold.
TEST_F(Permissions, TheMainFailuresCarryTheirKindAndTheirUsualMessage) {
    write_text(dir / "taken.md", "here");
    write_text(dir / "other.md", "there");
    ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0644), 0);
    write_text(dir / "huge.md", "");
    ASSERT_EQ(::truncate((dir / "huge.md").c_str(), static_cast<off_t>(kMaxTextBytes) + 1), 0);
    // The link leads to the folder above dir, so a write to out/x.md that followed it would land
    // next to dir; the check after the loop looks for x.md exactly there.
    fs::create_directory_symlink(dir.path().parent_path(), dir / "out");
    fs::create_directories(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0555);
    // Puts the kind before the message, so both are checked in one comparison. The kind is the
    // coarser of the two: a pipe and a folder are both not-regular but keep different messages.
    const auto outcome = [](const auto& result) {
        return result ? std::string("ok") : std::string(kind_name(result.error().kind)) + ": " + result.error().message;
    };
    struct Case {
        const char* what;
        std::function<std::string()> call;
        std::string expected;
    };
    const Case cases[] = {
        {"create where something exists", [&] { return outcome(create_file(state, "taken.md", "x")); },
         "exists: A file or folder already exists at that path"},
        {"move onto something", [&] { return outcome(move_path(state, "other.md", "taken.md")); },
         "exists: A file or folder already exists at the destination"},
        {"read of a missing file", [&] { return outcome(read_file(state, "missing.md")); },
         "not-found: No such file or directory (os error 2)"},
        {"a move of nothing", [&] { return outcome(move_path(state, "missing.md", "new.md")); },
         "not-found: Source not found"},
        {"a path escaping the vault", [&] { return outcome(read_file(state, "../taken.md")); },
         "escapes: Path escapes vault directory"},
        {"a link leading out", [&] { return outcome(write_file(state, "out/x.md", "x")); },
         "escapes: Path escapes vault directory"},
        {"a pipe read", [&] { return outcome(read_file(state, "pipe.md")); }, std::string("not-regular: ") + kNotRegularFile},
        {"a folder read", [&] { return outcome(read_file(state, "locked")); }, "not-regular: Is a directory (os error 21)"},
        {"a too-large file", [&] { return outcome(read_file(state, "huge.md")); }, std::string("too-large: ") + kFileTooLarge},
        {"a write in a read-only folder", [&] { return outcome(write_file(state, "locked/new.md", "x")); },
         "permission: Permission denied (os error 13)"},
    };
    // Every call gets its own run as an ordinary user. The refused create and move both aim at
    // taken.md, whose text is checked once after the loop.
    for (const auto& c : cases) EXPECT_EQ(testing::as_ordinary_user(c.call), c.expected) << c.what;
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x.md"));
    EXPECT_EQ(read_text(dir / "taken.md"), "here");
    ::chmod((dir / "locked").c_str(), 0755);
}

TEST_F(Permissions, AMoveRefusedForPermissionLeavesBothPlacesAsTheyWere) {
    write_text(dir / "fixed/folder/n.md", "n");
    write_text(dir / "fixed/folder/deep/m.md", "m");
    // Every item inside is handed over, so the user may read and change the whole tree; the only
    // obstacle is the mode of fixed, the parent that a move has to take the folder out of.
    for (const auto* path : {"fixed/folder", "fixed/folder/n.md", "fixed/folder/deep", "fixed/folder/deep/m.md"}) {
        give(dir / path);
    }
    fs::create_directories(dir / "open");
    give(dir / "open");
    ::chmod((dir / "fixed").c_str(), 0555);  // the folder cannot leave it
    const std::string answer = testing::as_ordinary_user([&] {
        auto moved = move_path(state, "fixed/folder", "open/folder");
        return moved ? std::string("ok") : moved.error().message;
    });
    EXPECT_EQ(answer, "Permission denied (os error 13)");
    EXPECT_EQ(read_text(dir / "fixed/folder/n.md"), "n");
    EXPECT_EQ(read_text(dir / "fixed/folder/deep/m.md"), "m");
    // The destination is writable, so a move that fell back to copying could fill it before
    // failing to remove the source. Being empty shows that no partial copy was left behind.
    EXPECT_TRUE(names_in(dir / "open").empty());
    ::chmod((dir / "fixed").c_str(), 0755);
}

TEST_F(Permissions, AnUnreadableFolderIsListedEmptyAndTheRestIsListed) {
    write_text(dir / "a.md", "a");
    write_text(dir / "locked/hidden.md", "h");
    write_text(dir / "z/b.md", "b");
    ::chmod((dir / "locked").c_str(), 0);
    // The prefixes "tree: " and "files: " tell which listing failed, should one do so. In the
    // normal answer a folder is followed by a slash and its number of children, and a file stands
    // bare. The file list is sorted first, so its order isn't part of what is tested.
    const std::string answer = testing::as_ordinary_user([&] {
        auto tree = list_tree(state);
        auto files = list_files(state);
        if (!tree) return "tree: " + tree.error().message;
        if (!files) return "files: " + files.error().message;
        std::string out;
        for (const auto& node : *tree) out += node.path + (node.is_folder ? "/" + std::to_string(node.children.size()) : "") + " ";
        out += "|";
        std::sort(files->begin(), files->end());
        for (const auto& file : *files) out += file + " ";
        return out;
    });
    ::chmod((dir / "locked").c_str(), 0755);
    // The unreadable folder stays in the tree with zero children, and hidden.md is absent from
    // both listings. Neither listing fails because of it.
    EXPECT_EQ(answer, "locked/0 z/1 a.md |a.md z/b.md ");
}

// Whether `name` has the one shape this program gives a temporary file.
bool is_our_temporary_name(const std::string& name) {
    // The number may not start with a zero, and exactly 16 lowercase hex digits follow it. The
    // expression is static, so it is built once, which matters to the lister below that calls this
    // in a tight loop.
    static const std::regex shape(R"(\.quorvane-tmp-[1-9][0-9]*-[0-9a-f]{16})");
    // regex_match has to cover the whole name, so a valid name with ".md" after it doesn't pass.
    return std::regex_match(name, shape);
}

TEST(TemporaryFiles, TheSweepRemovesOnlyOurOwnNamesWhoseWriterIsGoneAndNothingElse) {
    TempDir dir;
    VaultState state{dir.path()};
    write_text(dir / "a.md", "a");
    write_text(dir / "sub/b.md", "b");
    // A writer that is gone: a child that has exited.
    const pid_t gone_pid = ::fork();
    // _exit ends the child at once, without running the test program's exit handlers a second
    // time. The wait that follows is needed too: until it is reaped, an exited child still holds
    // its process number and would look alive.
    if (gone_pid == 0) ::_exit(0);
    ::waitpid(gone_pid, nullptr, 0);
    const std::string gone = std::to_string(gone_pid);
    // The parent of this test process is still running, so its number stands for a writer that is
    // alive.
    const std::string alive = std::to_string(::getppid());
    const std::string hex = "0123456789abcdef";
    enum Kind { File, OldFile, Folder, Link };
    struct Case {
        std::string name;
        Kind kind;
        bool removed;
    };
    // The look-alikes to be spared are planted as OldFile, so their age can't be what saves them;
    // only the shape of the name does. One, for example, has 15 hex digits where 16 are needed.
    // The folder and the link have a proper name with a gone writer's number, and are spared for
    // not being regular files.
    const std::vector<Case> cases = {
        {".quorvane-tmp-" + gone + "-" + hex, File, true},
        {".quorvane-tmp-" + alive + "-" + hex, OldFile, true},    // older than a day: its number is someone else's now
        {".a.md.qv" + gone + "-0123abcd.tmp", File, true},        // the last build's name
        {".quorvane-tmp-" + alive + "-fedcba9876543210", File, false},  // being written
        {".budget.2024deadbeef.tmp", OldFile, false},             // the user's, however old
        {".a.md.0123456789ab.tmp", OldFile, false},
        {".notes.tmp", OldFile, false},
        {".quorvane-tmp-" + gone + "-0123456789ABCDEF", OldFile, false},
        {".quorvane-tmp-" + gone + "-0123456789abcde", OldFile, false},
        {".quorvane-tmp-" + gone + "-" + hex + ".md", OldFile, false},
        {".quorvane-tmp-" + gone, OldFile, false},
        {".quorvane-tmp-x-" + hex, OldFile, false},
        {".quorvane-tmp-0" + gone + "-" + hex, OldFile, false},
        {"quorvane-tmp-" + gone + "-" + hex, OldFile, false},
        {".a.md.qv" + gone + "-0123ABCD.tmp", OldFile, false},
        {".quorvane-tmp-" + gone + "-" + "aaaaaaaaaaaaaaaa", Folder, false},
        {".quorvane-tmp-" + gone + "-" + "bbbbbbbbbbbbbbbb", Link, false},
    };
    // The link's target is relative, so it resolves to a.md in the top folder but dangles in sub,
    // which has no a.md. Both kinds of link are thus covered.
    const auto plant = [&](const fs::path& folder) {
        for (const auto& c : cases) {
            const fs::path path = folder / c.name;
            if (c.kind == Folder) fs::create_directory(path);
            else if (c.kind == Link) fs::create_symlink("a.md", path);
            else write_text(path, "text");
            if (c.kind == OldFile) {
                // Two days is past the limit of one day that the table counts on. The two entries
                // set the access and the modification time, and a name planted as File keeps the
                // present time.
                const timespec two_days[2] = {{::time(nullptr) - 2 * 24 * 60 * 60, 0}, {::time(nullptr) - 2 * 24 * 60 * 60, 0}};
                ::utimensat(AT_FDCWD, path.c_str(), two_days, AT_SYMLINK_NOFOLLOW);
            }
        }
    };
    // Names that must go are counted as 0 and those that must stay as exactly 1, so a sweep that
    // removes too much fails just as one that removes too little.
    const auto check = [&](const fs::path& folder, const char* when) {
        const auto names = names_in(folder);
        for (const auto& c : cases) {
            EXPECT_EQ(std::count(names.begin(), names.end(), c.name), c.removed ? 0 : 1) << when << ": " << c.name;
        }
    };
    plant(dir.path());
    plant(dir / "sub");
    // The listing is what triggers the sweep, and it covers the subfolder it walks through as well
    // as the top.
    ASSERT_TRUE(list_tree(state));
    check(dir.path(), "after a listing");
    check(dir / "sub", "after a listing");
    // A save in a folder the listing does not reach (ignored) sweeps it too.
    write_text(dir / ".gitignore", "sub\n");
    // The names spared the first time are still here, and creating the link again would fail on
    // the old one, so the folder is emptied before planting. That takes b.md with it, which is why
    // it is written anew.
    for (const auto& entry : fs::directory_iterator(dir / "sub")) fs::remove_all(entry.path());
    write_text(dir / "sub/b.md", "b");
    plant(dir / "sub");
    ASSERT_TRUE(write_file(state, "sub/b.md", "saved"));
    check(dir / "sub", "after a save");
    EXPECT_EQ(read_text(dir / "sub/b.md"), "saved");
}

TEST(TemporaryFiles, SavesShowNoNameButTheNoteAndOurOwnAndAKilledSaveLeavesNone) {
    TempDir scratch;
    const fs::path vault = scratch / "vault";
    // Both texts have the same length and consist of one letter each, so a mixture of the two
    // would show in the bytes but not in the size. The rounds below therefore compare the whole
    // text.
    const std::string before(8 * 1024 * 1024, 'o');
    const std::string after(8 * 1024 * 1024, 'n');
    write_text(vault / "note.md", before);
    // The arguments come on standard input: a text this long exceeds what a command line may hold.
    write_text(scratch / "args.json", "{\"path\":\"note.md\",\"content\":\"" + after + "\"}");
    // Starts the command line on args.json as its input and returns without waiting, so each
    // caller has to reap the process it gets. Exit code 127 marks a program that couldn't be
    // started, which the rounds below tell apart from a save that was killed.
    const auto start_save = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int input = ::open((scratch / "args.json").c_str(), O_RDONLY);
            ::dup2(input, 0);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::execl(QUORVANE_CLI, QUORVANE_CLI, "--vault", vault.c_str(), "write_file", "-", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    // While whole saves run, a lister looks at the folder as fast as it can: no name but the note's and ours.
    std::atomic<bool> saving{true};
    // Only the lister thread adds to this, and it is read only after the join, so it needs no
    // lock.
    std::vector<std::string> foreign;
    std::thread lister([&] {
        while (saving) {
            for (const auto& name : names_in(vault)) {
                if (name != "note.md" && !is_our_temporary_name(name)) foreign.push_back(name);
            }
        }
    });
    const auto whole_start = std::chrono::steady_clock::now();
    constexpr int kWholeSaves = 20;
    for (int i = 0; i < kWholeSaves; ++i) {
        const pid_t pid = start_save();
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The average time of a whole save, starting the process included, sets the range for the
    // random kills. If 20 saves took 2 seconds, one took 100 ms, and the kills fall between 0 and
    // 100000 microseconds after the start.
    const auto one_save = (std::chrono::steady_clock::now() - whole_start) / kWholeSaves;
    saving = false;
    lister.join();
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(foreign.empty()) << foreign.front();
    // The whole saves left the new text in the note, so the old one is put back. It isn't reset
    // between rounds: once a save gets through before its kill, later rounds start from the new
    // text.
    write_text(vault / "note.md", before);

    // Killed anywhere in its course: a whole note, and nothing else left in the folder.
    std::mt19937 random(7);
    int leftovers = 0;
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(one_save).count();
    for (int round = 0; round < 30; ++round) {
        const pid_t pid = start_save();
        // The save may already have finished when the signal is sent. That does no harm, as the
        // process keeps its number until the waitpid below, and it is why a normal exit is
        // accepted here.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, span)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 127) << "the command line did not start";
        const std::string text = read_text(vault / "note.md");
        ASSERT_TRUE(text == before || text == after) << "round " << round << ": a note of " << text.size() << " bytes";
        for (const auto& name : names_in(vault)) {
            if (name == "note.md") continue;
            // Counts sightings and not distinct files, so a name still present in the next round
            // would count twice against the limit below.
            ++leftovers;
            EXPECT_TRUE(is_our_temporary_name(name)) << "round " << round << " left " << name;
        }
    }
    // Only a kill between naming the new text and renaming it (a few microseconds) could leave one.
    EXPECT_LE(leftovers, 1);
    std::printf("killed saves: 30, temporary names left: %d (one save took %lld us)\n", leftovers, static_cast<long long>(span));
    // The next open of the vault clears whatever a killed writer left.
    const auto listed = run_process({QUORVANE_CLI, "--vault", vault.string(), "list_tree"});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(names_in(vault), std::vector<std::string>{"note.md"});
}

}  // namespace
}  // namespace quorvane
