#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "run/command_table.hpp"
#include "run/launch_paths.hpp"
#include "vault/file_ops.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(LaunchPathsTest, EachDataFolderHasItsOwnValidApplicationId) {
    // The FNV-1a reference values: the end-to-end tests compute the same id.
    EXPECT_EQ(stable_hash(""), 0x811c9dc5u);
    EXPECT_EQ(stable_hash("a"), 0xe40c292cu);
    EXPECT_EQ(stable_hash("foobar"), 0xbf9cf968u);

    const std::string mine = application_id_for("com.quorvane.app", "/home/me/.local/share/quorvane");
    const std::string theirs = application_id_for("com.quorvane.app", "/home/you/.local/share/quorvane");
    EXPECT_EQ(mine, application_id_for("com.quorvane.app", "/home/me/.local/share/quorvane"));
    EXPECT_NE(mine, theirs);
    for (const auto& id : {mine, theirs, application_id_for("com.quorvane.app", "")}) {
        EXPECT_TRUE(id.starts_with("com.quorvane.app.d")) << id;
        EXPECT_EQ(id.size(), std::string("com.quorvane.app.d").size() + 8) << id;
        // Hashes that start with a digit are the case the leading letter is for.
        EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
        EXPECT_TRUE(g_dbus_is_name(id.c_str())) << id;
    }
}

TEST(LaunchPathsTest, TakingOpenedPathsAnswersEachWithWhatIsThereNowAndEmptiesTheQueue) {
    testing::TempDir dir;
    fs::create_directory(dir / "vault");
    testing::write_text(dir / "vault/note.md", "# note");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("gone.md", dir / "dangling.md");
    fs::create_directory_symlink(dir / "vault", dir / "vault-link");

    VaultState state(dir.path());
    OpenedPaths opened;
    CommandContext context{state, {}};
    context.take_opened_paths = [&opened] { return opened.take(); };
    const auto take = [&] {
        const auto answer = command_table().dispatch(context, "take_opened_paths", Json::object());
        EXPECT_TRUE(answer) << answer.error().message;
        return answer ? Json::parse(answer->text) : Json();
    };

    EXPECT_EQ(take(), Json::array());
    const std::string later = (dir / "later.md").string();
    for (const char* name : {"vault", "vault/note.md", "nowhere", "vault/note.md/inside", "pipe", "dangling.md",
                             "vault-link", "later.md"}) {
        opened.push((dir / name).string());
    }
    // An address with no path on this computer comes as the address itself.
    opened.push("https://example.com/notes/a.md");
    testing::write_text(later, "made after the launch, before the page asked");
    EXPECT_EQ(take(), Json::parse(R"([
        {"path": ")" + (dir / "vault").string() + R"(", "kind": "folder"},
        {"path": ")" + (dir / "vault/note.md").string() + R"(", "kind": "file"},
        {"path": ")" + (dir / "nowhere").string() + R"(", "kind": "missing"},
        {"path": ")" + (dir / "vault/note.md/inside").string() + R"(", "kind": "missing"},
        {"path": ")" + (dir / "pipe").string() + R"(", "kind": "unreadable"},
        {"path": ")" + (dir / "dangling.md").string() + R"(", "kind": "missing"},
        {"path": ")" + (dir / "vault-link").string() + R"(", "kind": "folder"},
        {"path": ")" + later + R"(", "kind": "file"},
        {"path": "https://example.com/notes/a.md", "kind": "not-local"}
    ])"));
    EXPECT_EQ(take(), Json::array());

    // Without a desktop host nothing was ever opened.
    CommandContext bare{state, {}};
    const auto answer = command_table().dispatch(bare, "take_opened_paths", Json::object());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "[]");
}

// A file in no vault is shown where it is: the page may read exactly the
// files the desktop handed over, by the same rules as a vault's notes.
TEST(LaunchPathsTest, OnlyAFileHandedOverCanBeReadOutsideTheVaultAndOnlyAsPlainText) {
    testing::TempDir dir;
    fs::create_directories(dir / "home/docs");
    fs::create_directory(dir / "vault");
    testing::write_text(dir / "home/todo.txt", "milk\neggs\n");
    testing::write_text(dir / "home/secret.txt", "not handed over");
    testing::write_text(dir / "home/binary.txt", std::string("\xff\xfe\x00x", 4));
    ASSERT_EQ(::mkfifo((dir / "home/pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "home/todo.txt", dir / "home/docs/todo-link.txt");
    testing::write_text(dir / "home/gone.txt", "soon gone");

    VaultState state(dir / "vault");
    OpenedPaths opened;
    CommandContext context{state, {}};
    context.take_opened_paths = [&opened] { return opened.take(); };
    context.was_opened = [&opened](const std::string& path) { return opened.was_handed_over(path); };
    const auto read = [&](const fs::path& path) {
        return command_table().dispatch(context, "read_opened_file", Json{{"path", path.string()}});
    };

    // Queued but not yet taken by the page: not handed over.
    opened.push((dir / "home/todo.txt").string());
    EXPECT_EQ(read(dir / "home/todo.txt").error().kind, ErrorKind::Escapes);
    for (const char* name : {"home/docs/todo-link.txt", "home/binary.txt", "home/pipe", "home/docs", "home/gone.txt"}) {
        opened.push((dir / name).string());
    }
    ASSERT_TRUE(command_table().dispatch(context, "take_opened_paths", Json::object()));
    fs::remove(dir / "home/gone.txt");

    const auto text = read(dir / "home/todo.txt");
    ASSERT_TRUE(text) << text.error().message;
    EXPECT_EQ(Json::parse(text->text), "milk\neggs\n");
    const auto linked = read(dir / "home/docs/todo-link.txt");  // read where the link leads
    ASSERT_TRUE(linked) << linked.error().message;
    EXPECT_EQ(Json::parse(linked->text), "milk\neggs\n");

    struct Refused {
        fs::path path;
        ErrorKind kind;
        std::string message;
    };
    const Refused refused[] = {
        {dir / "home/secret.txt", ErrorKind::Escapes, kNotHandedOver},
        {dir / "home/./todo.txt", ErrorKind::Escapes, kNotHandedOver},  // only the very path handed over
        {dir / "home/binary.txt", ErrorKind::Other, kNotUtf8},
        {dir / "home/pipe", ErrorKind::NotRegular, kNotRegularFile},
        {dir / "home/docs", ErrorKind::NotRegular, system_error_text(EISDIR)},
        {dir / "home/gone.txt", ErrorKind::NotFound, system_error_text(ENOENT)},
    };
    for (const auto& r : refused) {
        const auto answer = read(r.path);
        ASSERT_FALSE(answer) << r.path;
        EXPECT_EQ(answer.error().kind, r.kind) << r.path;
        EXPECT_EQ(answer.error().message, r.message) << r.path;
    }

    // Without a desktop host nothing was handed over.
    CommandContext bare{state, {}};
    EXPECT_EQ(command_table().dispatch(bare, "read_opened_file", Json{{"path", (dir / "home/todo.txt").string()}}).error().kind,
              ErrorKind::Escapes);
}

}  // namespace
}  // namespace quorvane
