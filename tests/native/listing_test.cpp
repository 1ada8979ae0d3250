/*
 * Checks how a vault folder becomes a sorted tree and a flat file list: which names are hidden,
 * how ignore patterns match and how the result is written as JSON. A fixture test fills a fresh
 * temporary folder first and lists it afterwards through a VaultState rooted there. The tree is
 * compared in the order it comes back, while the flat list is sorted first, so those tests say
 * nothing about its order. The later tests call the matcher, the pattern loader, the walkers and
 * the JSON writers directly.
 */
#include <gtest/gtest.h>

#include <set>

#include "temp_dir.hpp"
#include "vault/listing.hpp"

namespace quorvane {
namespace {

using testing::TempDir;
using testing::write_text;

class ListingTest : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir's path, so it has to stay declared after dir: members are initialised in
    // declaration order.
    VaultState state{dir.path()};

    std::vector<TreeNode> tree() {
        auto result = list_tree(state);
        // A fatal ASSERT needs a function returning void, so a failure is recorded here and the
        // helper goes on with an empty tree. The message is evaluated only when the check fails,
        // which is the one case where there is an error to read.
        EXPECT_TRUE(result) << result.error().message;
        return result ? *result : std::vector<TreeNode>{};
    }
    std::vector<std::string> files() {
        auto result = list_files(state);
        EXPECT_TRUE(result) << result.error().message;
        std::vector<std::string> list = result ? *result : std::vector<std::string>{};
        std::sort(list.begin(), list.end());
        return list;
    }
};

std::vector<std::string> names(const std::vector<TreeNode>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) out.push_back(n.name);
    return out;
}

// Walks depth first and keeps the paths of files alone, so a folder without listed files leaves no
// trace, as in the flat list.
void collect_files(const std::vector<TreeNode>& nodes, std::vector<std::string>& out) {
    for (const auto& n : nodes) {
        if (n.is_folder) collect_files(n.children, out);
        else out.push_back(n.path);
    }
}

TEST_F(ListingTest, EmptyVaultAndMissingRootAnswerEmptyLists) {
    EXPECT_TRUE(tree().empty());
    EXPECT_TRUE(files().empty());
    VaultState missing{dir / "not/yet"};
    auto listed = list_tree(missing);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_TRUE(fs::is_directory(dir / "not/yet"));  // created by the listing
}

TEST_F(ListingTest, SortsFoldersFirstThenByLowerCasedNameWithByteOrderForTies) {
    // README.md and Readme.md both lower to "readme.md". The tie falls to the original bytes,
    // where 'E' (45) sorts before 'e' (65), so README.md comes first.
    for (const char* f : {"b.md", "A.md", "Readme.md", "README.md", "a.txt", "\xC3\x84pfel.md", "Zeta.md"})
        write_text(dir / f, "");
    fs::create_directories(dir / "z");
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "B");
    // "Äpfel" lowers to bytes C3 A4..., which sort after every ASCII letter.
    EXPECT_EQ(names(tree()), (std::vector<std::string>{"a", "B", "z", "A.md", "a.txt", "b.md", "README.md",
                                                       "Readme.md", "Zeta.md", "\xC3\x84pfel.md"}));
}

TEST_F(ListingTest, NodesCarryNamesPathsTypesAndChildrenInKeyOrder) {
    write_text(dir / "notes/ideas/a.md", "");
    // The hidden file puts the folder on disk but leaves it without visible children; the tree
    // still shows it, with an empty children array. A file node has no children key at all.
    write_text(dir / "empty/.gitkeep", "");
    const Json json = tree();
    EXPECT_EQ(dump_json(json),
              R"([{"name":"empty","path":"empty","type":"folder","children":[]},)"
              R"({"name":"notes","path":"notes","type":"folder","children":[)"
              R"({"name":"ideas","path":"notes/ideas","type":"folder","children":[)"
              R"({"name":"a.md","path":"notes/ideas/a.md","type":"file"}]}]}])");
    EXPECT_EQ(files(), std::vector<std::string>{"notes/ideas/a.md"});
}

TEST_F(ListingTest, HidesDotNamesAndNodeModulesAndListsLinksAsFiles) {
    write_text(dir / ".git/config", "");
    write_text(dir / ".DS_Store", "");
    write_text(dir / "node_modules/x/index.js", "");
    // node_modules is hidden at any depth, so "sub" stays in the tree as an empty folder and adds
    // nothing to the flat list.
    write_text(dir / "sub/node_modules/y.js", "");
    write_text(dir / "target/inside.md", "");
    fs::create_directory_symlink(dir / "target", dir / "link");
    const auto nodes = tree();
    EXPECT_EQ(names(nodes), (std::vector<std::string>{"sub", "target", "link"}));
    EXPECT_FALSE(nodes[2].is_folder);  // a link to a folder is a file and is not entered
    EXPECT_EQ(files(), (std::vector<std::string>{"link", "target/inside.md"}));
}

TEST_F(ListingTest, FileNamesThatAreNotUtf8ComeBackWithReplacementCharacters) {
    // FF cannot occur in UTF-8. It turns into U+FFFD (EF BF BD) in names and paths alike, which
    // leaves text that the JSON dump accepts.
    write_text(dir / "bad\xFFname.md", "");
    const auto nodes = tree();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].name, "bad\xEF\xBF\xBDname.md");
    EXPECT_EQ(files(), std::vector<std::string>{"bad\xEF\xBF\xBDname.md"});
    EXPECT_NO_THROW(dump_json(Json(nodes)));
}

TEST_F(ListingTest, IgnoreFileHidesWhatItsPatternsMatch) {
    // The build line is trimmed to "build" and the slash before secret.md is dropped. "out/" keeps
    // its trailing slash and so does not hide out/o.md. "draft*" is held against the start of the
    // whole path, which spares notes/drafts. "a*b/c" has its star in the middle and hides only the
    // path spelled that way, not axb/c. docs/private/p.md goes because its folder matches.
    write_text(dir / ".gitignore",
               "# notes\n\n   \n  build  \r\n*.log\ndraft*\n/secret.md\ndocs/private\nout/\na*b/c\n");
    for (const char* f : {"build/x.md", "src/build", "app.log", "deep/er/trace.log", "draft.md",
                          "notes/drafts/keep.md", "secret.md", "docs/private/p.md", "team/docs/private",
                          "out/o.md", "a*b/c", "axb/c", "ok.md"})
        write_text(dir / f, "");
    EXPECT_EQ(files(), (std::vector<std::string>{"axb/c", "notes/drafts/keep.md", "ok.md", "out/o.md"}));
    std::vector<std::string> from_tree;
    collect_files(tree(), from_tree);
    std::sort(from_tree.begin(), from_tree.end());
    // Tree and flat list have to reach the same decision about each path.
    EXPECT_EQ(from_tree, files());
}

TEST_F(ListingTest, ALoneStarHidesEverything) {
    write_text(dir / ".gitignore", "*\n");
    write_text(dir / "a/b.md", "");
    write_text(dir / "c.md", "");
    EXPECT_TRUE(tree().empty());
    EXPECT_TRUE(files().empty());
}

TEST(IsGitignored, MatchesByTheFirstOrLastStarOrLiterally) {
    struct Case {
        std::string pattern, path;
        bool ignored;
    };
    const Case cases[] = {
        {"build", "build", true},         {"build", "a/build", true},      {"build", "a/build/x", true},
        {"build", "builder", false},      {"*.md", "x/y.md", true},        {"*.md", "x.txt", false},
        {"*x*", "ax*", true},             {"*x*", "axb", false},           {"draft*", "drafts", true},
        {"draft*", "n/draft", false},     {"**/build", "a/*/build", true}, {"**/build", "a/b/build", false},
        {"d?c", "dxc", false},            {"d?c", "d?c", true},            {"docs/p", "x/docs/p", true},
        {"docs/p", "docs/p/q", false},    {"", "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_gitignored(c.path, {c.pattern}), c.ignored) << c.pattern << " vs " << c.path;
    }
    EXPECT_FALSE(is_gitignored("a", {}));
    EXPECT_TRUE(is_gitignored("/build", {"build"}));
}

TEST(LoadGitignore, ReadsOnlyMeaningfulLinesAndDropsLeadingSlashes) {
    TempDir dir;
    write_text(dir / ".gitignore", "# c\r\n\n /a \r\n//b\n/\n#x\nc/\n");
    // Trimming comes before the slashes go, so " /a \r" gives "a", and "//b" loses both slashes. A
    // lone "/" leaves an empty pattern, which is kept in the list but matches nothing.
    EXPECT_EQ(load_gitignore(dir.path()), (IgnorePatterns{"a", "b", "", "c/"}));
    write_text(dir / ".gitignore", "a\n\xFF\n");
    EXPECT_TRUE(load_gitignore(dir.path()).empty());  // not UTF-8: no patterns at all
}

TEST(ListTreeAt, AnUnreadableFolderFailsWithTheSystemText) {
    // Permission-denied cannot be produced as root; a folder that vanished
    // takes the same failure path.
    TempDir dir;
    auto listed = list_tree_at(dir.path(), dir / "gone", {});
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message, "No such file or directory (os error 2)");
    std::vector<std::string> list;
    EXPECT_EQ(list_files_at(dir.path(), dir / "gone", {}, list).error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

TEST(TreeJson, WritesExactlyWhatTheJsonLibraryWould) {
    // Mixes quotes, a backslash, control characters with and without a short escape, DEL, and two-
    // and four-byte characters, the places where a second JSON writer could differ from the
    // library.
    const std::string tricky = "q\"b\\s/\x01\x1f\b\f\n\r\t\x7f \xC3\xA9 \xF0\x9F\x8C\xBF";
    const std::vector<TreeNode> nodes{
        {tricky, "dir/" + tricky, false, {}},
        {"f", "f", true, {{"x", "f/x", false, {}}, {"e", "f/e", true, {}}}},
    };
    // The comparison is byte for byte, so key order and spacing count as well as escaping.
    EXPECT_EQ(tree_json(nodes).text, dump_json(Json(nodes)));
    const std::vector<std::string> list{tricky, "", "a/b"};
    EXPECT_EQ(string_list_json(list).text, dump_json(Json(list)));
}

}  // namespace
}  // namespace quorvane
