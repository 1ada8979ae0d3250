#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "run/command_table.hpp"
#include "run/launch_paths.hpp"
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
    testing::write_text(later, "made after the launch, before the page asked");
    EXPECT_EQ(take(), Json::parse(R"([
        {"path": ")" + (dir / "vault").string() + R"(", "kind": "folder"},
        {"path": ")" + (dir / "vault/note.md").string() + R"(", "kind": "file"},
        {"path": ")" + (dir / "nowhere").string() + R"(", "kind": "missing"},
        {"path": ")" + (dir / "vault/note.md/inside").string() + R"(", "kind": "missing"},
        {"path": ")" + (dir / "pipe").string() + R"(", "kind": "unreadable"},
        {"path": ")" + (dir / "dangling.md").string() + R"(", "kind": "missing"},
        {"path": ")" + (dir / "vault-link").string() + R"(", "kind": "folder"},
        {"path": ")" + later + R"(", "kind": "file"}
    ])"));
    EXPECT_EQ(take(), Json::array());

    // Without a desktop host nothing was ever opened.
    CommandContext bare{state, {}};
    const auto answer = command_table().dispatch(bare, "take_opened_paths", Json::object());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "[]");
}

}  // namespace
}  // namespace quorvane
