// Deleting to the desktop's trash, against a real freedesktop trash: GIO
// reads XDG_DATA_HOME once per process, so this program has its own main,
// which points it at a temporary folder on the vault's file system before
// anything asks.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run/command_table.hpp"
#include "run/history_keeper.hpp"
#include "temp_dir.hpp"
#include "vault/paths.hpp"

namespace quorvane {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The user's data folder for this whole program; its Trash is the home trash.
fs::path data_home;

std::string trash_info(const std::string& name) {
    return read_text(data_home / "Trash/info" / (name + ".trashinfo"));
}

class Trash : public ::testing::Test {
protected:
    TempDir history;
    TempDir vault;
    VaultState state{vault.path()};
    HistoryKeeper keeper{history.path()};
    CommandContext context{state, {}, {}, &keeper};

    Result<Json> call(const std::string& name, const Json& args) {
        auto result = command_table().dispatch(context, name, args);
        if (!result) return fail(result.error());
        return Json::parse(result->text);
    }

    // path → origin of each version, newest first, as one text ("deleted typed").
    std::string origins(const std::string& path) {
        std::string out;
        const Json versions = call("history_versions", {{"path", path}}).value();
        for (const auto& version : versions) {
            out += (out.empty() ? "" : " ") + version.at("origin").get<std::string>();
        }
        return out;
    }
};

TEST_F(Trash, FilesFoldersAndLinksGoToTheTrashWholeAndTheHistoryKeepsTheirTexts) {
    TempDir outside;
    write_text(outside / "secret.md", "outside the vault");
    write_text(vault / "trashed-note.md", "note text");
    write_text(vault / "trashed-folder/a.md", "a text");
    write_text(vault / "trashed-folder/deeper/b.md", "b text");
    fs::create_symlink(outside / "secret.md", vault / "trashed-link.md");

    for (const char* path : {"trashed-note.md", "trashed-folder", "trashed-link.md"}) {
        const auto answer = call("delete_path", {{"path", path}});
        ASSERT_TRUE(answer) << path << ": " << answer.error().message;
        EXPECT_EQ(*answer, Json(nullptr));
        EXPECT_FALSE(fs::exists(fs::symlink_status(vault / path))) << path;
        // Where the file manager looks to put it back.
        EXPECT_NE(trash_info(path).find("Path=" + (vault / path).string() + "\n"), std::string::npos) << trash_info(path);
    }
    const fs::path files = data_home / "Trash/files";
    EXPECT_EQ(read_text(files / "trashed-note.md"), "note text");
    EXPECT_EQ(read_text(files / "trashed-folder/a.md"), "a text");
    EXPECT_EQ(read_text(files / "trashed-folder/deeper/b.md"), "b text");
    // The link went as the link; what it named stays.
    EXPECT_TRUE(fs::is_symlink(files / "trashed-link.md"));
    EXPECT_EQ(fs::read_symlink(files / "trashed-link.md"), outside / "secret.md");
    EXPECT_EQ(read_text(outside / "secret.md"), "outside the vault");

    EXPECT_EQ(origins("trashed-note.md"), "deleted");
    EXPECT_EQ(origins("trashed-folder/deeper/b.md"), "deleted");
    EXPECT_EQ(origins("trashed-link.md"), "");  // a link is not a note of the vault
    const auto deleted = call("history_deleted", Json::object()).value();
    ASSERT_EQ(deleted.size(), 3u) << deleted.dump();
    EXPECT_EQ(deleted[0].at("time"), deleted[1].at("time"));  // the folder's two files, one delete
}

TEST_F(Trash, APathLeadingOutOfTheVaultIsRefusedAndNothingMoves) {
    TempDir outside;
    write_text(outside / "kept.md", "stays");
    fs::create_directory_symlink(outside.path(), vault / "door");
    const auto trash_before = fs::exists(data_home / "Trash/files") ? names_in(data_home / "Trash/files")
                                                                       : std::vector<std::string>{};
    for (const Json& args : {Json{{"path", "door/kept.md"}}, Json{{"path", "../x.md"}}}) {
        const auto answer = call("delete_path", args);
        ASSERT_FALSE(answer) << args.dump();
        EXPECT_EQ(answer.error().kind, ErrorKind::Escapes) << answer.error().message;
        EXPECT_EQ(answer.error().message, kPathEscapes);
    }
    EXPECT_EQ(read_text(outside / "kept.md"), "stays");
    const auto trash_after = fs::exists(data_home / "Trash/files") ? names_in(data_home / "Trash/files")
                                                                      : std::vector<std::string>{};
    EXPECT_EQ(trash_after, trash_before);
}

TEST_F(Trash, ADriveWithoutATrashIsRefusedAsNoTrashAndChangesNothing) {
    // A small tmpfs: a system mount, on which GIO keeps no trash.
    TempDir drive;
    if (::mount("tmpfs", drive.path().c_str(), "tmpfs", 0, "size=4m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here to stand for a drive without a trash";
    }
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{drive.path()};
    const fs::path root = drive / "vault";
    write_text(root / "sub/n.md", "words");
    ASSERT_TRUE(call("set_vault_path", {{"path", root.string()}}));
    for (const char* path : {"sub/n.md", "sub"}) {
        const auto answer = call("delete_path", {{"path", path}});
        ASSERT_FALSE(answer) << path;
        EXPECT_EQ(answer.error().kind, ErrorKind::NoTrash);
        EXPECT_EQ(std::string(kind_name(answer.error().kind)), "no-trash");
        const std::string name = fs::path(path).filename().string();
        EXPECT_EQ(answer.error().message, "“" + name + "” cannot be moved to the trash: its drive has no trash.");
        EXPECT_EQ(read_text(root / "sub/n.md"), "words");
        // Nothing was deleted, so the history shows no delete.
        EXPECT_EQ(origins("sub/n.md"), "");
    }
    EXPECT_EQ(names_in(drive.path()), std::vector<std::string>{"vault"});
    // Deleted for good when the user asks for it.
    ASSERT_TRUE(call("delete_path", {{"path", "sub"}, {"permanent", true}}));
    EXPECT_FALSE(fs::exists(root / "sub"));
    EXPECT_EQ(origins("sub/n.md"), "deleted");
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    // On the same file system as the temporary vaults, so their items go to
    // this home trash; set before GIO first reads it.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-trash-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 2;
    quorvane::data_home = pattern;
    ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return result;
}
