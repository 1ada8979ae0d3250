// A new file made in new folders, then taken back: the folders made for it go
// too while they are empty, and nothing else ever does.
#include <gtest/gtest.h>

#include <functional>

#include "run/command_table.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::TempDir;

// Runs create_file and remove_empty_folders through the command table with JSON arguments, so each
// test checks both the answer a caller gets and what is left on disk.
class EmptyFoldersTest : public ::testing::Test {
protected:
    TempDir dir;  // holds the vault and, beside it, a place outside
    fs::path vault = dir / "vault";
    fs::path outside = dir / "outside";
    // Members are initialized in the order they are declared, so vault must stay above this line;
    // the comma expression makes the folder on disk before its path goes to VaultState.
    VaultState state{(fs::create_directories(vault), vault)};
    CommandContext context{state, {}};

    // A failed command is recorded as a test failure and gives an empty Json, so the test carries
    // on instead of reading a result that is not there.
    Json call(const std::string& name, const Json& args) {
        auto result = command_table().dispatch(context, name, args);
        EXPECT_TRUE(result) << name << ": " << result.error().message;
        return result ? Json::parse(result->text) : Json();
    }

    // The new note created where "ideas" already holds one, then deleted; answers the folders made.
    Json create_and_delete() {
        // With this note "ideas" exists beforehand, so create_file may list only "ideas/2026" and
        // "ideas/2026/May" as made, outermost first.
        testing::write_text(vault / "ideas/Garden.md", "beds");
        const Json made = call("create_file", {{"path", "ideas/2026/May/New idea.md"}, {"content", "# New"}});
        EXPECT_EQ(made, (Json{{"created", true}, {"madeFolders", {"ideas/2026", "ideas/2026/May"}}}));
        fs::remove(vault / "ideas/2026/May/New idea.md");
        return made.at("madeFolders");
    }
};

TEST_F(EmptyFoldersTest, TheFoldersMadeForAFileGoInnermostFirstAndTheFolderThatWasThereStays) {
    const Json made = create_and_delete();
    // The list goes in outermost first and comes back innermost first: "ideas/2026" is empty only
    // once "May" is gone.
    EXPECT_EQ(call("remove_empty_folders", {{"folders", made}}), (Json{"ideas/2026/May", "ideas/2026"}));
    EXPECT_EQ(testing::names_in(vault / "ideas"), (std::vector<std::string>{"Garden.md"}));
    // A file made where every folder exists made none.
    EXPECT_EQ(call("create_file", {{"path", "ideas/Second.md"}, {"content", ""}}).at("madeFolders"), Json::array());
}

TEST_F(EmptyFoldersTest, AFolderThatHoldsAnythingIsAwayOrLeadsElsewhereIsLeftAlone) {
    struct Case {
        const char* what;
        // Runs between deleting the note and asking for the removal, when the list of made folders
        // may no longer match the disk.
        std::function<void(const fs::path& vault, const fs::path& outside)> meanwhile;
        Json removed;
        std::vector<std::string> in_ideas;  // what "ideas" holds afterwards
    };
    const Case cases[] = {
        {"a note written into the inner folder", [](const fs::path& v, const fs::path&) { testing::write_text(v / "ideas/2026/May/b.md", ""); },
         Json::array(), {"2026", "Garden.md"}},
        {"a hidden file beside the inner folder", [](const fs::path& v, const fs::path&) { testing::write_text(v / "ideas/2026/.keep", ""); },
         Json{"ideas/2026/May"}, {"2026", "Garden.md"}},
        {"the inner folder removed already", [](const fs::path& v, const fs::path&) { fs::remove(v / "ideas/2026/May"); },
         Json{"ideas/2026"}, {"Garden.md"}},
        {"the outer folder swapped for a link to an empty place outside",
         [](const fs::path& v, const fs::path& out) {
             fs::remove_all(v / "ideas/2026");
             // An empty "May" behind the link makes "ideas/2026/May" resolve to a real empty
             // folder, which a removal that followed links would take.
             fs::create_directories(out / "May");
             fs::create_directory_symlink(out, v / "ideas/2026");
         },
         Json::array(), {"2026", "Garden.md"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Folders left by the previous case would not count as newly made and would change
        // madeFolders. Removing "ideas" takes away a link inside it but not its target, so outside
        // is cleared separately.
        fs::remove_all(vault / "ideas");
        fs::remove_all(outside);
        const Json made = create_and_delete();
        c.meanwhile(vault, outside);
        EXPECT_EQ(call("remove_empty_folders", {{"folders", made}}), c.removed);
        EXPECT_EQ(testing::names_in(vault / "ideas"), c.in_ideas);
    }
    // The link's target is as it was.
    EXPECT_EQ(testing::names_in(outside), (std::vector<std::string>{"May"}));
}

TEST_F(EmptyFoldersTest, NeverTheVaultItselfNorAPlaceOutsideIt) {
    fs::create_directories(outside / "empty");
    fs::create_directories(vault / "kept/empty");
    fs::create_directory_symlink(outside, vault / "link");
    // The paths that lead outside name a folder that exists and is empty, so only the place can be
    // the reason to keep it. For example "kept/../../outside/empty" climbs from kept to the vault,
    // then above it, then down into outside.
    const Json refused = {"", "/", ".", "../outside/empty", "kept/../../outside/empty", outside.string() + "/empty",
                          "link/empty", "missing/deeper"};
    EXPECT_EQ(call("remove_empty_folders", {{"folders", refused}}), Json::array());
    EXPECT_TRUE(fs::is_directory(outside / "empty"));
    EXPECT_TRUE(fs::is_directory(vault));
    EXPECT_TRUE(fs::is_directory(vault / "kept/empty"));
    // Unlike an unsuitable path, which is skipped with a normal answer, an entry that is not a
    // string fails the call. The removable folder stands first, so removing while still reading
    // the list would show.
    const auto bad = command_table().dispatch(context, "remove_empty_folders", {{"folders", {"kept/empty", 5}}});
    ASSERT_FALSE(bad);
    EXPECT_TRUE(fs::is_directory(vault / "kept/empty"));  // refused whole, before anything was removed
}

}  // namespace
}  // namespace quorvane
