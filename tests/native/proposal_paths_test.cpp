// Where an AI proposal may write, through the commands the page calls: the
// check itself, and writes and creates with origin "ai-edit", which check
// again whatever the page did. After every refusal the vault and the folder
// beside it are exactly as they were.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "run/command_table.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Everything under `folder`: each item's type and text (a link's target), links never followed.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> items;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const auto rel = fs::relative(it->path(), folder).generic_string();
        // The link test has to come first, because is_directory() follows links and would take a
        // link to a folder for the folder itself.
        if (it->is_symlink()) items[rel] = "link " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) items[rel] = "folder";
        else items[rel] = "file " + read_text(it->path());
    }
    return items;
}

// gtest builds a new fixture for each test, so what one test writes into its scratch vault cannot
// reach the other.
class ProposalPaths : public ::testing::Test {
protected:
    void SetUp() override {
        write_text(vault / "proj/.git/config", "[core]\n\tbare = false\n");
        write_text(vault / "notes/a.md", "a");
        write_text(vault / "node_modules/pkg/index.js", "js");
        write_text(vault / "build/out.md", "built");
        write_text(vault / "drafts/keep.md", "kept");
        // "build" matches only that exact name, so build.md stays writable. "*.log" matches by its
        // ending in any folder. "drafts/private" holds a slash, which ties it to the vault's root
        // and leaves drafts/keep.md alone.
        write_text(vault / ".gitignore", "build\n*.log\ndrafts/private\n");
        write_text(outside / "secret.md", "outside");
        // A relative target is read from the folder that holds the link: "../proj/.git" in notes
        // is still inside the vault, while "../outside" at the vault's root leads out of it.
        fs::create_symlink("../proj/.git", vault / "notes/gitdir");
        fs::create_symlink("../outside", vault / "shared");
        fs::create_symlink("proj/.git/config", vault / "config.md");
        // Nothing exists at this target, so a create that followed the link would make new.md in
        // the outside folder.
        fs::create_symlink("../outside/new.md", vault / "dangling.md");
        fs::create_symlink("notes", vault / "alias");
    }

    // A failure is passed on unchanged, so tests can compare its exact message. A success is
    // parsed from its text, which is how an allowed path comes back from proposal_path_refusal as
    // JSON null.
    Result<Json> call(const std::string& name, const Json& args) {
        auto result = command_table().dispatch(context, name, args);
        if (!result) return fail(result.error());
        return Json::parse(result->text);
    }

    // The order of these members matters: each is built from one above it, and destruction runs in
    // reverse, so the context and state go before the scratch folder does.
    TempDir scratch;
    fs::path vault = scratch / "vault";
    fs::path outside = scratch / "outside";
    VaultState state{vault};
    CommandContext context{state, {}};
};

TEST_F(ProposalPaths, RefusedPathsAreToldWithTheReasonAndNoWriteOrCreateTouchesAnything) {
    struct Case {
        std::string path;
        std::string reason;
    };
    // In "notes/../../outside.md" the first ".." only undoes "notes" and the second leaves the
    // vault. The path with backslashes must be split like one with slashes, since its refusal
    // names ".git" alone.
    const Case cases[] = {
        {"proj/.git/config", "Refused: \u201c.git\u201d starts with a dot, and proposals may not write hidden files or folders."},
        {".git/config", "Refused: \u201c.git\u201d starts with a dot, and proposals may not write hidden files or folders."},
        {"notes/.hidden.md", "Refused: \u201c.hidden.md\u201d starts with a dot, and proposals may not write hidden files or folders."},
        {"\\proj\\.git\\hooks\\pre-commit", "Refused: \u201c.git\u201d starts with a dot, and proposals may not write hidden files or folders."},
        {"../outside.md", "Refused: the path leads out of the vault."},
        {"notes/../../outside.md", "Refused: the path leads out of the vault."},
        {"node_modules/pkg/index.js", "Refused: proposals may not write inside \u201cnode_modules\u201d."},
        {"src/node_modules/x.js", "Refused: proposals may not write inside \u201cnode_modules\u201d."},
        {"build/out.md", "Refused: \u201cbuild\u201d is left out by the vault\u2019s .gitignore, and proposals may not write there."},
        {"notes/run.log", "Refused: \u201cnotes/run.log\u201d is left out by the vault\u2019s .gitignore, and proposals may not write there."},
        {"drafts/private/new.md", "Refused: \u201cdrafts/private\u201d is left out by the vault\u2019s .gitignore, and proposals may not write there."},
        {"notes/gitdir/config", "Refused: it leads through a link to \u201cproj/.git/config\u201d, and \u201c.git\u201d starts with a dot, and proposals may not write hidden files or folders."},
        {"config.md", "Refused: it leads through a link to \u201cproj/.git/config\u201d, and \u201c.git\u201d starts with a dot, and proposals may not write hidden files or folders."},
        {"shared/secret.md", "Refused: a link on the path leads out of the vault."},
        {"shared/deep/new.md", "Refused: a link on the path leads out of the vault."},
        {"dangling.md", "Refused: a link on the path leads out of the vault."},
        {"", "Refused: the path names no file."},
    };
    // Taken once, before any case runs, so each later comparison is against the untouched folders
    // and not against what an earlier case left.
    const auto vault_before = snapshot(vault);
    const auto outside_before = snapshot(outside);
    for (const auto& c : cases) {
        // A refusal is a successful answer here, with the reason as a JSON string. The write
        // commands below give the same words as an error.
        const auto checked = call("proposal_path_refusal", {{"path", c.path}});
        ASSERT_TRUE(checked) << c.path << ": " << checked.error().message;
        EXPECT_EQ(*checked, Json(c.reason)) << c.path;
        // Some of these paths already exist, such as build/out.md, and others do not. Expecting
        // the same reason from both commands shows that the path is refused before existence
        // matters to either.
        for (const char* command : {"write_file", "create_file"}) {
            const auto written = call(command, {{"path", c.path}, {"content", "[core]\n\tfsmonitor = evil\n"}, {"origin", "ai-edit"}});
            ASSERT_FALSE(written) << command << " " << c.path;
            EXPECT_EQ(written.error().message, c.reason) << command << " " << c.path;
            EXPECT_EQ(snapshot(vault), vault_before) << command << " " << c.path;
            EXPECT_EQ(snapshot(outside), outside_before) << command << " " << c.path;
        }
    }
}

TEST_F(ProposalPaths, OrdinaryPathsAndLinksThatStayInOrdinaryPlacesAreWritten) {
    // These sit close to the refused ones: build.md beside the ignored "build", drafts/keep.md
    // beside drafts/private, and alias/c.md through a link that stays in the vault. The folders of
    // new/deep/idea.md do not exist yet.
    for (const std::string path : {"notes/a.md", "notes/b.md", "new/deep/idea.md", "alias/c.md", "drafts/keep.md", "build.md"}) {
        const auto checked = call("proposal_path_refusal", {{"path", path}});
        ASSERT_TRUE(checked) << path;
        EXPECT_TRUE(checked->is_null()) << path << ": " << *checked;
    }
    ASSERT_TRUE(call("write_file", {{"path", "notes/a.md"}, {"content", "by the AI"}, {"origin", "ai-edit"}}));
    ASSERT_TRUE(call("create_file", {{"path", "new/deep/idea.md"}, {"content", "idea"}, {"origin", "ai-edit"}}));
    ASSERT_TRUE(call("write_file", {{"path", "alias/c.md"}, {"content", "through the link"}, {"origin", "ai-edit"}}));
    EXPECT_EQ(read_text(vault / "notes/a.md"), "by the AI");
    EXPECT_EQ(read_text(vault / "new/deep/idea.md"), "idea");
    // Reading at the link's target shows that the text landed in the real notes folder.
    EXPECT_EQ(read_text(vault / "notes/c.md"), "through the link");
    // The user's own writes keep the vault's ordinary rules: a dot-file may be saved.
    ASSERT_TRUE(call("write_file", {{"path", "notes/.hidden.md"}, {"content", "mine"}}));
    // The same path is refused in the test above; only the "origin" argument differs in kind, so
    // the stricter rules hang on it.
    EXPECT_EQ(read_text(vault / "notes/.hidden.md"), "mine");
    EXPECT_EQ(read_text(vault / "proj/.git/config"), "[core]\n\tbare = false\n");
}

}  // namespace
}  // namespace quorvane
