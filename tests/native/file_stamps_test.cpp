/*
 * Checks the stamps that stat_files gives for vault files: a string that stays equal while a file
 * is untouched and differs after a rewrite, or null where the path is no regular file inside the
 * vault. Requests go through the command table as JSON, so its argument checks are covered as
 * well. The tests never look inside a stamp, they only compare stamps. The fixture's helpers
 * control a file's content, inode and modification time separately, which lets a test keep most of
 * them equal and see whether the remaining difference is noticed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run/command_table.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::TempDir;
using testing::write_text;

class StatFilesTest : public ::testing::Test {
protected:
    // A second folder beside the vault, holding what links and paths must not reach.
    TempDir outside;
    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};

    // Sends the request as a command and parses the answer's text; a refusal is passed on as the
    // error so that a test can look at it.
    Result<Json> stat_files(const Json& paths) {
        auto result = command_table().dispatch(context, "stat_files", {{"paths", paths}});
        if (!result) return fail(result.error());
        return Json::parse(result->text);
    }
    // The answer is an object keyed by the path as it was sent, hence the lookup with the same
    // text.
    Json stamp(const std::string& path) { return stat_files(Json::array({path})).value().at(path); }

    // Sets the modification time exactly (and, as any change does, the change time).
    void set_mtime(const fs::path& file, time_t seconds, long nanoseconds) {
        // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
        // modification time.
        const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
        // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
        // function returning void.
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    // Rewrites a file in place (same inode) with text of the same size.
    void overwrite_in_place(const fs::path& file, const std::string& text) {
        // Opened without O_TRUNC and without a rename, so the inode stays, and text of equal
        // length leaves the size as it was.
        const int fd = ::open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }
};

TEST_F(StatFilesTest, StampsStayEqualForUntouchedFilesAndChangeWithEveryRewrite) {
    write_text(dir / "a.md", "aaaa");
    write_text(dir / "sub/b.md", "bbbb");
    set_mtime(dir / "a.md", 1'700'000'000, 0);
    const Json first = *stat_files({"a.md", "sub/b.md"});
    ASSERT_TRUE(first.at("a.md").is_string());
    ASSERT_TRUE(first.at("sub/b.md").is_string());
    // Both files hold four bytes, so equal size must not lead to equal stamps.
    EXPECT_NE(first.at("a.md"), first.at("sub/b.md"));
    EXPECT_EQ(*stat_files({"a.md", "sub/b.md"}), first);  // nothing touched, nothing changed

    // Same size, only the modification time differs by a nanosecond.
    overwrite_in_place(dir / "a.md", "AAAA");
    // Only one nanosecond more than before: a stamp cut down to whole seconds or milliseconds
    // would miss it in the modification time.
    set_mtime(dir / "a.md", 1'700'000'000, 1);
    const Json after_write = stamp("a.md");
    EXPECT_NE(after_write, first.at("a.md"));

    // Same size and the very same modification time put back: the change
    // time still tells.
    overwrite_in_place(dir / "a.md", "aaaa");
    set_mtime(dir / "a.md", 1'700'000'000, 1);
    EXPECT_NE(stamp("a.md"), after_write);

    // Replaced by the app's own atomic write (a new file under the old name).
    const Json before_replace = stamp("sub/b.md");
    ASSERT_TRUE(command_table().dispatch(context, "write_file", {{"path", "sub/b.md"}, {"content", "BBBB"}}));
    EXPECT_NE(stamp("sub/b.md"), before_replace);
    // After the replacement the stamp is steady again: two requests with no write between them
    // agree.
    EXPECT_EQ(stamp("sub/b.md"), stamp("sub/b.md"));
}

TEST_F(StatFilesTest, AnythingButARegularFileInsideTheVaultIsNull) {
    write_text(dir / "note.md", "inside");
    write_text(outside / "secret.md", "outside");
    fs::create_directories(dir / "folder");
    fs::create_symlink(outside / "secret.md", dir / "to-outside.md");
    // Here the last part of the path is a regular file and the link is a folder on the way to it,
    // so looking at the last part alone would not be enough.
    fs::create_symlink(outside.path(), dir / "outside-folder");
    fs::create_symlink("../" + outside.path().filename().string() + "/secret.md", dir / "relative-out.md");
    fs::create_symlink("missing.md", dir / "dangling.md");
    // An ordinary open of a pipe for reading waits until a writer appears, so taking a stamp that
    // way would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const std::string escape = "../" + outside.path().filename().string() + "/secret.md";

    // The empty path is the vault folder itself, and "note.md/x" goes through a file as if it were
    // a folder. Such paths give null one by one; they do not make the request fail.
    const std::string null_paths[] = {"missing.md", "folder", "", "to-outside.md", "outside-folder/secret.md",
                                      "relative-out.md", "dangling.md", "pipe", escape, "note.md/x"};
    Json request = Json::array();
    for (const auto& path : null_paths) request.push_back(path);
    // Placed last, so the paths without a stamp must not stop the ones after them from being
    // answered.
    request.push_back("note.md");
    const Json answer = *stat_files(request);
    for (const auto& path : null_paths) EXPECT_TRUE(answer.at(path).is_null()) << "\"" << path << "\"";
    EXPECT_TRUE(answer.at("note.md").is_string());
    // Ten paths without a stamp plus the note make eleven keys: a null is stored under its path,
    // not left out.
    EXPECT_EQ(answer.size(), std::size(null_paths) + 1);
}

TEST_F(StatFilesTest, KeysArePathsAsSentAndLinksInsideTheVaultGiveTheirTargetsStamp) {
    write_text(dir / "sub/n.md", "text");
    fs::create_symlink("sub/n.md", dir / "alias.md");
    // An absolute target is fine as long as it leads back into the vault; where a link ends
    // decides, not how it is written.
    fs::create_symlink(dir / "sub/n.md", dir / "absolute.md");
    const Json answer =
        *stat_files({"sub/n.md", "/sub/n.md", "sub\\n.md", "sub/./n.md", "alias.md", "absolute.md", "sub/n.md"});
    EXPECT_EQ(answer.size(), 6u);  // the repeated path is one key
    // Needed before the comparisons, since nulls would also be equal to each other.
    ASSERT_TRUE(answer.at("sub/n.md").is_string());
    for (const char* key : {"/sub/n.md", "sub\\n.md", "sub/./n.md", "alias.md", "absolute.md"}) {
        EXPECT_EQ(answer.at(key), answer.at("sub/n.md")) << key;
    }
    EXPECT_EQ(*stat_files(Json::array()), Json::object());
}

TEST_F(StatFilesTest, RefusesAnythingButAnArrayOfStrings) {
    // Being absent, being no array and holding a wrong element have different messages. A single
    // wrong element refuses the whole request: with "a.md" and 3, not even the valid path gets a
    // stamp.
    const std::pair<Json, std::string> refused[] = {
        {Json{{"paths", "a.md"}}, "Argument \"paths\" of command stat_files must be an array"},
        {Json::object(), "Command stat_files is missing its argument \"paths\""},
        {Json{{"paths", {"a.md", 3}}}, "Argument \"paths\" of command stat_files must be an array of strings"},
        {Json{{"paths", {nullptr}}}, "Argument \"paths\" of command stat_files must be an array of strings"},
        {Json{{"paths", {Json::array({"a.md"})}}}, "Argument \"paths\" of command stat_files must be an array of strings"},
    };
    for (const auto& [args, message] : refused) {
        const auto result = command_table().dispatch(context, "stat_files", args);
        ASSERT_FALSE(result) << args.dump();
        EXPECT_EQ(result.error().message, message) << args.dump();
    }
}

}  // namespace
}  // namespace quorvane
