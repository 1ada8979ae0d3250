// Saves that must never lose words: a save written in place (a note with a
// second name, a writable note in a folder we may not write) on a full disk
// or past the file-size limit, and a save that finds the file changed by
// another program since it was read. Real folders, a real small tmpfs and a
// real history; the checks read what is on disk after every step.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "run/command_table.hpp"
#include "run/history_keeper.hpp"
#include "temp_dir.hpp"
#include "vault/file_ops.hpp"

namespace quorvane {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A tmpfs of `size` mounted on `at` for as long as this lives; mounted() says
// whether the system let us.
class SmallDisk {
public:
    SmallDisk(const fs::path& at, const char* options) : at_(at) {
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

    // Fills what is left with a file of its own, so the next byte anyone
    // asks for fails with ENOSPC.
    void fill(const fs::path& filler) const {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }

private:
    fs::path at_;
    bool mounted_ = false;
};

// A command's answer as JSON, or its failure.
Result<Json> call(CommandContext& context, const std::string& name, const Json& args) {
    auto result = command_table().dispatch(context, name, args);
    if (!result) return fail(result.error());
    return Json::parse(result->text);
}

ino_t inode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(InPlaceSaves, OnAFullDiskFailInWordsAndKeepTheWholeOldTextUnderEveryNameAndInTheHistory) {
    TempDir data;
    TempDir mount_point;
    SmallDisk disk(mount_point.path(), "size=256k");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs the right to mount (run as root); none here";
    const fs::path vault = mount_point / "vault";
    const std::string old_text = "# Budget\n" + std::string(10 * 1024, 'o') + "\nthe tail of the old text\n";
    const std::string new_text = "# Budget\n" + std::string(64 * 1024, 'n') + "\n";
    write_text(vault / "note.md", old_text);
    fs::create_hard_link(vault / "note.md", vault / "alias.md");
    disk.fill(mount_point / "filler");
    VaultState state{vault};
    HistoryKeeper keeper{data.path()};
    CommandContext context{state, {}, {}, &keeper};
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto saved = call(context, "write_file", {{"path", "note.md"}, {"content", new_text}});
        ASSERT_FALSE(saved) << "attempt " << attempt << ": " << saved->dump();
        EXPECT_EQ(saved.error().message, "No space left on device (os error 28)");
        EXPECT_EQ(read_text(vault / "note.md"), old_text) << "attempt " << attempt;
        EXPECT_EQ(read_text(vault / "alias.md"), old_text) << "attempt " << attempt;
        EXPECT_EQ(names_in(vault), (std::vector<std::string>{"alias.md", "note.md"}));
    }
    // The old text was in the history before the write began.
    const auto versions = call(context, "history_versions", {{"path", "note.md"}});
    ASSERT_TRUE(versions) << versions.error().message;
    ASSERT_FALSE(versions->empty());
    const auto kept = call(context, "history_text", {{"id", versions->at(0).at("id")}});
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, Json(old_text));

    // Room made: the same save goes through, both names see it, the note keeps its inode.
    const ino_t inode = inode_of(vault / "note.md");
    fs::remove(mount_point / "filler");
    const auto saved = call(context, "write_file", {{"path", "note.md"}, {"content", new_text}});
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(read_text(vault / "note.md"), new_text);
    EXPECT_EQ(read_text(vault / "alias.md"), new_text);
    EXPECT_EQ(inode_of(vault / "note.md"), inode);
}

// A writable note in a folder only its owner may write; written by someone
// else (root passes every check, so the save runs as an ordinary user).
TEST(InPlaceSaves, AWritableNoteInAFolderWeMayNotWriteIsNeverTornByAWriteCutShort) {
    TempDir mount_point;
    ::chmod(mount_point.path().c_str(), 0755);
    SmallDisk disk(mount_point.path(), "size=256k,mode=0755");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs the right to mount (run as root); none here";
    const fs::path vault = mount_point / "vault";
    const std::string old_text = std::string(12 * 1024, 'o') + "\nthe old tail\n";
    write_text(vault / "shared.md", old_text);
    ::chmod(vault.c_str(), 0755);                      // the folder: root's alone
    ::chmod((vault / "shared.md").c_str(), 0666);      // the note: anyone's
    const auto save_as_user = [&](const std::string& text) {
        return testing::as_ordinary_user([&] {
            VaultState state{vault};
            const auto saved = write_file(state, "shared.md", text);
            return saved ? std::string("saved") : saved.error().message;
        });
    };
    disk.fill(mount_point / "filler");
    EXPECT_EQ(save_as_user(std::string(80 * 1024, 'n')), "No space left on device (os error 28)");
    EXPECT_EQ(read_text(vault / "shared.md"), old_text);
    fs::remove(mount_point / "filler");

    // Cut short after its first bytes (the file-size limit): the old text is put back whole.
    const std::string answer = testing::in_child_with_file_size_limit(16 * 1024, [&] { return save_as_user(std::string(40 * 1024, 'n')); });
    EXPECT_EQ(answer, "File too large (os error 27)");
    EXPECT_EQ(read_text(vault / "shared.md"), old_text);
    EXPECT_EQ(names_in(vault), std::vector<std::string>{"shared.md"});

    EXPECT_EQ(save_as_user("short now"), "saved");
    EXPECT_EQ(read_text(vault / "shared.md"), "short now");
}

struct OutsideWriter {
    const char* name;
    std::function<void(const fs::path&)> write;
};

// Every way another program may change a note after we last read it.
const std::vector<OutsideWriter>& outside_writers() {
    static const std::vector<OutsideWriter> writers = {
        {"appends in place", [](const fs::path& p) { std::FILE* f = std::fopen(p.c_str(), "a"); std::fputs(" and more", f); std::fclose(f); }},
        {"rewrites in place, same size, later",
         [](const fs::path& p) {
             const std::string text = read_text(p);
             write_text(p, std::string(text.size(), 'X'));
             struct stat st {};
             ::stat(p.c_str(), &st);
             const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
             ::utimensat(AT_FDCWD, p.c_str(), later, 0);
         }},
        {"replaces by a rename",
         [](const fs::path& p) {
             write_text(p.string() + ".new", "theirs by rename");
             fs::rename(p.string() + ".new", p);
         }},
        {"truncates and writes", [](const fs::path& p) { write_text(p, "theirs, shorter"); }},
    };
    return writers;
}

TEST(StampedSaves, AFileChangedSinceItWasReadIsNeverOverwrittenWithOrWithoutASecondName) {
    for (const bool linked : {false, true}) {
        for (const auto& writer : outside_writers()) {
            TempDir dir;
            TempDir data;
            VaultState state{dir.path()};
            HistoryKeeper keeper{data.path()};
            CommandContext context{state, {}, {}, &keeper};
            write_text(dir / "n.md", "base text of ours");
            if (linked) fs::create_hard_link(dir / "n.md", dir / "other-name.md");
            const std::string label = std::string(writer.name) + (linked ? ", with a second name" : "");
            const auto read = call(context, "read_file", {{"path", "n.md"}, {"stamp", true}});
            ASSERT_TRUE(read) << label;
            EXPECT_EQ(read->at("text"), "base text of ours");
            // A save with the stamp it read goes through and answers the next stamp; so does the next.
            auto saved = call(
                context, "write_file", {{"path", "n.md"}, {"content", "ours, saved"}, {"mustExist", true}, {"expectStamp", read->at("stamp")}});
            ASSERT_TRUE(saved) << label << ": " << saved.error().message;
            saved = call(
                context, "write_file", {{"path", "n.md"}, {"content", "ours, saved again"}, {"mustExist", true}, {"expectStamp", saved->at("stamp")}});
            ASSERT_TRUE(saved) << label << ": " << saved.error().message;
            const std::string stamp = saved->at("stamp");

            writer.write(dir / "n.md");
            const std::string theirs = read_text(dir / "n.md");
            const auto versions_before = call(context, "history_versions", {{"path", "n.md"}});
            for (const bool must_exist : {true, false}) {
                const auto refused = call(
                    context, "write_file", {{"path", "n.md"}, {"content", "ours, late"}, {"mustExist", must_exist}, {"expectStamp", stamp}});
                ASSERT_FALSE(refused) << label;
                EXPECT_EQ(refused.error().kind, ErrorKind::ChangedOnDisk) << label;
                EXPECT_EQ(refused.error().message, "\u201cn.md\u201d changed on disk since it was last read: nothing was written.");
                EXPECT_EQ(read_text(dir / "n.md"), theirs) << label;
            }
            // Their text was never replaced: the history says nothing of it.
            EXPECT_EQ(call(context, "history_versions", {{"path", "n.md"}})->size(), versions_before->size()) << label;
            if (linked && std::string(writer.name) != "replaces by a rename") {
                EXPECT_EQ(read_text(dir / "other-name.md"), theirs) << label;
            }
            const std::vector<std::string> expected = linked ? std::vector<std::string>{"n.md", "other-name.md"} : std::vector<std::string>{"n.md"};
            EXPECT_EQ(names_in(dir.path()), expected) << label << ": a temporary file stayed";
        }
    }
}

TEST(StampedSaves, ANoteThatIsGoneOrAFolderNowFailsAsGoneAndNothingIsMade) {
    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
    write_text(dir / "n.md", "base");
    const auto read = call(context, "read_file", {{"path", "n.md"}, {"stamp", true}});
    ASSERT_TRUE(read);
    fs::remove(dir / "n.md");
    const auto gone = call(
        context, "write_file", {{"path", "n.md"}, {"content", "x"}, {"mustExist", true}, {"expectStamp", read->at("stamp")}});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, ErrorKind::NotFound);
    const auto made = call(context, "write_file", {{"path", "n.md"}, {"content", "x"}, {"expectStamp", read->at("stamp")}});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, ErrorKind::ChangedOnDisk);
    EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace
}  // namespace quorvane
