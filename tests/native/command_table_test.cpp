#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <set>

#include "run/command_table.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::TempDir;

class CommandTableTest : public ::testing::Test {
protected:
    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};

    Result<Json> call(const std::string& name, const Json& args) {
        auto result = command_table().dispatch(context, name, args);
        if (!result) return fail(result.error());
        return Json::parse(result->text);
    }
};

TEST_F(CommandTableTest, RefusesUnknownNamesAndBadArgumentsBeforeAnyCommandRuns) {
    struct Case {
        std::string name;
        Json args;
        std::string message;
    };
    const Case cases[] = {
        {"nope", Json::object(), "Command nope not found"},
        {"LIST_TREE", Json::object(), "Command LIST_TREE not found"},
        {"list_tree", Json::array(), "Arguments of command list_tree must be a JSON object"},
        {"write_file", {{"path", "a.md"}}, "Command write_file is missing its argument \"content\""},
        {"read_file", {{"path", 3}}, "Argument \"path\" of command read_file must be a string"},
        {"move_path", {{"from", "a"}, {"to", nullptr}}, "Argument \"to\" of command move_path must be a string"},
        {"read_file", {{"Path", "a.md"}}, "Command read_file is missing its argument \"path\""},
        {"list_ai_models", {{"provider", "openai"}, {"api_key", "k"}},
         "Command list_ai_models is missing its argument \"apiKey\""},
        {"ai_chat",
         {{"provider", "openai"}, {"apiKey", "k"}, {"model", "m"}, {"system", ""}, {"messages", Json::object()}},
         "Argument \"messages\" of command ai_chat must be an array"},
        {"set_ai_key", {{"key", nullptr}}, "Argument \"key\" of command set_ai_key must be a string"},
    };
    for (const auto& c : cases) {
        const auto result = call(c.name, c.args);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.message);
    }
    EXPECT_TRUE(testing::names_in(dir.path()).empty());  // write_file without content touched nothing
}

TEST_F(CommandTableTest, TheTableHoldsTheVaultAndAiCommandsWithTheirThreads) {
    const std::set<std::string> background{"pick_vault_folder", "list_ai_models", "ai_chat", "get_ai_key",
                                           "set_ai_key", "search_notes", "search_snippets", "links_for", "stat_files",
                                           "take_opened_paths", "read_opened_file", "task_progress"};
    std::set<std::string> names;
    for (const auto& command : command_table().commands()) {
        EXPECT_TRUE(names.insert(command.name).second) << "duplicate " << command.name;
        EXPECT_EQ(command.runs_on == RunsOn::Background, background.contains(command.name)) << command.name;
        EXPECT_EQ(command.runs_on == RunsOn::Immediate, command.name == "cancel_ai_chat") << command.name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"get_vault_path", "set_vault_path", "pick_vault_folder", "abs_path",
                                            "list_tree", "list_tree_if_changed", "list_tree_part", "list_files", "read_file", "write_file", "create_file", "remove_empty_folders", "delete_path",
                                            "move_path", "move_with_links", "recover_operations", "preview_begin",
                                            "preview_end", "reveal_path", "stat_files", "search_notes", "search_snippets", "links_for",
                                            "rewrite_links", "proposal_path_refusal", "list_ai_models", "ai_chat", "cancel_ai_chat", "get_ai_key", "set_ai_key",
                                            "take_opened_paths", "read_opened_file", "task_progress", "history_versions",
                                            "history_text", "history_record", "history_deleted",
                                            "history_size", "history_clear"}));
}

TEST_F(CommandTableTest, TheListingTravelsOnlyWhenItChangedAsOneLinePerItem) {
    ASSERT_TRUE(call("write_file", {{"path", "n/a.md"}, {"content", "hi"}}));
    // Names may hold a backslash or a line break; the command path would take the backslash for "/".
    testing::write_text(dir.path() / "odd\\name\nline.md", "");
    const auto first = call("list_tree_if_changed", {{"since", ""}}).value();
    EXPECT_EQ(first.at("entries"), "d0 n\nf1 a.md\nf0 odd\\\\name\\nline.md\n");
    const auto stamp = first.at("stamp").get<std::string>();
    // Unchanged, also after a file's content changed: no listing.
    ASSERT_TRUE(call("write_file", {{"path", "n/a.md"}, {"content", "changed"}}));
    const auto same = call("list_tree_if_changed", {{"since", stamp}}).value();
    EXPECT_EQ(same, (Json{{"stamp", stamp}, {"entries", nullptr}, {"parts", 0}}));
    // A new file: a new stamp and the listing.
    ASSERT_TRUE(call("write_file", {{"path", "n/b.md"}, {"content", ""}}));
    const auto changed = call("list_tree_if_changed", {{"since", stamp}}).value();
    EXPECT_NE(changed.at("stamp"), stamp);
    EXPECT_EQ(changed.at("entries"), "d0 n\nf1 a.md\nf1 b.md\nf0 odd\\\\name\\nline.md\n");
    EXPECT_EQ(changed.at("parts"), 1);
}

// Makes the vault a listing's lines describe (names unescaped), in an empty folder.
void make_listed(const fs::path& root, const std::string& lines) {
    std::vector<fs::path> open;  // the folder at each depth
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        const auto depth = std::stoul(line.substr(1, space - 1));
        std::string name;
        for (std::size_t i = space + 1; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) name += line[++i] == 'n' ? '\n' : line[i];
            else name += line[i];
        }
        open.resize(depth);
        const fs::path path = (depth > 0 ? open.back() : root) / name;
        if (line[0] == 'd') {
            fs::create_directory(path);
            open.push_back(path);
        } else {
            testing::write_text(path, "");
        }
    }
}

// Asked for the difference from the listing it sent last, the core answers
// only what changed: the items gone (by their place among their folder's
// items and in the file list) and the items new (with theirs, as lines).
// The page's tests apply the same differences.
TEST_F(CommandTableTest, AListingHeldByTheCallerComesAsItsDifference) {
    std::ifstream in(std::string(QUORVANE_CASES_DIR) + "/listing-differences.json", std::ios::binary);
    const auto table = Json::parse(in);
    for (const auto& c : table.at("cases")) {
        SCOPED_TRACE(c.at("what").get<std::string>());
        TempDir vault;
        make_listed(vault.path(), c.at("before"));
        ASSERT_TRUE(call("set_vault_path", {{"path", vault.path().string()}}));
        const auto before = call("list_tree_if_changed", {{"since", ""}}).value();
        ASSERT_EQ(before.at("entries"), c.at("before"));
        for (const auto& item : fs::directory_iterator(vault.path())) fs::remove_all(item.path());
        make_listed(vault.path(), c.at("after"));
        const auto after = call("list_tree_if_changed", {{"since", before.at("stamp")}, {"difference", true}}).value();
        EXPECT_EQ(after.at("entries"), nullptr);
        EXPECT_EQ(after.at("parts"), 0);
        EXPECT_EQ(after.at("difference"), c.at("difference"));
        const auto whole = call("list_tree_if_changed", {{"since", ""}}).value();
        EXPECT_EQ(whole.at("entries"), c.at("after"));
        EXPECT_EQ(after.at("stamp"), whole.at("stamp"));
    }
}

// Where a difference cannot be told exactly, or is a large share of the listing, the whole listing comes.
TEST_F(CommandTableTest, ALargeOrUnclearChangeComesAsTheWholeListing) {
    const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
        // Two names that are not UTF-8 read as one name twice: a difference could not tell them apart.
        {"two names that read alike",
         [](const fs::path& v) {
             testing::write_text(v / "q\xff.md", "");
             testing::write_text(v / "q\xfe.md", "");
         }},
        {"more than a quarter of a large listing",
         [](const fs::path& v) {
             for (int i = 0; i < 300; ++i) testing::write_text(v / "many" / (std::to_string(i) + ".md"), "");
         }},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        TempDir vault;
        testing::write_text(vault / "a.md", "");
        ASSERT_TRUE(call("set_vault_path", {{"path", vault.path().string()}}));
        const auto before = call("list_tree_if_changed", {{"since", ""}}).value();
        change(vault.path());
        const auto after = call("list_tree_if_changed", {{"since", before.at("stamp")}, {"difference", true}}).value();
        EXPECT_FALSE(after.contains("difference"));
        EXPECT_EQ(after.at("entries"), call("list_tree_if_changed", {{"since", ""}}).value().at("entries"));
    }
}

TEST_F(CommandTableTest, ADifferenceComesOnlyFromTheListingSentLastAndOnlyWhenAsked) {
    testing::write_text(dir / "a.md", "");
    const auto first = call("list_tree_if_changed", {{"since", ""}}).value();
    const auto stamp = first.at("stamp");
    // Unchanged: nothing, asked for the difference or not.
    EXPECT_EQ(call("list_tree_if_changed", {{"since", stamp}, {"difference", true}}).value(),
              (Json{{"stamp", stamp}, {"entries", nullptr}, {"parts", 0}}));
    testing::write_text(dir / "b.md", "");
    // Not asked for: the whole listing, as before.
    const auto whole = call("list_tree_if_changed", {{"since", stamp}}).value();
    EXPECT_EQ(whole.at("entries"), "f0 a.md\nf0 b.md\n");
    EXPECT_FALSE(whole.contains("difference"));
    // From a listing the core no longer holds (it sent a newer one since), or one it never sent: the whole listing.
    testing::write_text(dir / "c.md", "");
    for (const Json& since : {stamp, Json("0123456789abcdef0123456789abcdef")}) {
        const auto answer = call("list_tree_if_changed", {{"since", since}, {"difference", true}}).value();
        EXPECT_EQ(answer.at("entries"), "f0 a.md\nf0 b.md\nf0 c.md\n");
    }
    // An unchanged answer to a caller holding the current listing keeps it for the next difference.
    const auto current = call("list_tree_if_changed", {{"since", ""}}).value();
    testing::write_text(dir / "d.md", "");
    ASSERT_TRUE(call("list_tree_if_changed", {{"since", ""}}));
    fs::remove(dir / "d.md");
    EXPECT_EQ(call("list_tree_if_changed", {{"since", current.at("stamp")}}).value().at("entries"), nullptr);
    testing::write_text(dir / "e.md", "");
    const auto next = call("list_tree_if_changed", {{"since", current.at("stamp")}, {"difference", true}}).value();
    EXPECT_EQ(next.at("difference"),
              (Json{{"removed", Json::array()}, {"added", {{{"folder", ""}, {"index", 3}, {"at", 3}, {"entries", "f0 e.md\n"}}}}}));
}

TEST_F(CommandTableTest, ALargeListingComesInPartsOfWholeLines) {
    for (int i = 0; i < 12000; ++i) testing::write_text(dir.path() / ("a note with a longer name " + std::to_string(i) + ".md"), "");
    const auto first = call("list_tree_if_changed", {{"since", ""}}).value();
    const auto stamp = first.at("stamp").get<std::string>();
    const int parts = first.at("parts").get<int>();
    ASSERT_GT(parts, 1);
    std::string whole = first.at("entries").get<std::string>();
    for (int part = 1; part < parts; ++part) {
        const auto slice = call("list_tree_part", {{"stamp", stamp}, {"part", part}}).value().get<std::string>();
        EXPECT_EQ(slice.back(), '\n');
        EXPECT_LE(slice.size(), 256u * 1024 + 100);
        whole += slice;
    }
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 12000);
    // A newer listing replaces the parts held for the older one.
    testing::write_text(dir.path() / "one more.md", "");
    ASSERT_TRUE(call("list_tree_if_changed", {{"since", ""}}));
    EXPECT_EQ(call("list_tree_part", {{"stamp", stamp}, {"part", 1}}).error().message,
              "The vault listing changed while it was being read; list it again");
    EXPECT_EQ(call("list_tree_part", {{"stamp", stamp}, {"part", -1}}).error().message,
              "Argument \"part\" of command list_tree_part must be a whole number");
}

TEST_F(CommandTableTest, AnswersTravelAsJson) {
    const auto written = call("write_file", {{"path", "n/a.md"}, {"content", "hi"}});
    EXPECT_EQ(written->at("created"), true);
    EXPECT_TRUE(written->at("stamp").is_string());
    EXPECT_EQ(*call("read_file", {{"path", "n/a.md"}}), Json("hi"));
    EXPECT_EQ(*call("list_files", Json::object()), (Json{"n/a.md"}));
    EXPECT_EQ(*call("move_path", {{"from", "n/a.md"}, {"to", "b.md"}}), Json("b.md"));
    EXPECT_EQ(*call("delete_path", {{"path", "b.md"}, {"permanent", true}}), Json(nullptr));
    EXPECT_EQ(call("read_file", {{"path", "b.md"}}).error().message, "No such file or directory (os error 2)");
    // Extra keys are no reason to refuse.
    EXPECT_EQ(*call("get_vault_path", {{"unused", 1}}), Json(dir.path().string()));
}

// A write that must find the file replaces it, and otherwise fails and
// makes nothing: not the file, not its folder, and no leftover temporary file.
TEST_F(CommandTableTest, WriteFileThatMustFindTheFileNeverCreatesOne) {
    TempDir outside;
    testing::write_text(outside / "target.md", "outside");
    const std::string gone = "\u201c{}\u201d is no longer on disk: another program moved or deleted it.";
    const auto gone_message = [&](const std::string& name) {
        return std::string(gone).replace(gone.find("{}"), 2, name);
    };
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string path;
        std::optional<ErrorKind> kind;  // nothing: the write succeeds
        std::string message;
        std::function<void()> check;    // what must be on disk afterwards
    };
    const auto text = [&](const char* rel) { return testing::read_text(dir / rel); };
    const Case cases[] = {
        {"present", [&] { testing::write_text(dir / "n/a.md", "old"); }, "n/a.md", std::nullopt, "",
         [&] { EXPECT_EQ(text("n/a.md"), "new"); EXPECT_EQ(testing::names_in(dir / "n"), std::vector<std::string>{"a.md"}); }},
        {"absent", [] {}, "b.md", ErrorKind::NotFound, gone_message("b.md"),
         [&] { EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "b.md"))); }},
        {"its folder gone too", [] {}, "gone/c.md", ErrorKind::NotFound, gone_message("c.md"),
         [&] { EXPECT_FALSE(fs::exists(dir / "gone")); }},
        {"replaced by a folder", [&] { fs::create_directories(dir / "d.md/inner"); }, "d.md", ErrorKind::NotFound,
         gone_message("d.md"), [&] { EXPECT_EQ(testing::names_in(dir / "d.md"), std::vector<std::string>{"inner"}); }},
        {"a link out", [&] { fs::create_symlink(outside / "target.md", dir / "e.md"); }, "e.md", ErrorKind::Escapes,
         "Path escapes vault directory", [&] {
             EXPECT_EQ(testing::read_text(outside / "target.md"), "outside");
             EXPECT_TRUE(fs::is_symlink(dir / "e.md"));
         }},
        {"a link to a note that went", [&] { fs::create_symlink("nowhere.md", dir / "f.md"); }, "f.md",
         ErrorKind::NotFound, gone_message("f.md"), [&] {
             EXPECT_FALSE(fs::exists(dir / "nowhere.md"));
             EXPECT_TRUE(fs::is_symlink(dir / "f.md"));
         }},
        {"a link to a note inside", [&] {
             testing::write_text(dir / "real.md", "old");
             fs::create_symlink("real.md", dir / "g.md");
         }, "g.md", std::nullopt, "", [&] {
             EXPECT_EQ(text("real.md"), "new");
             EXPECT_TRUE(fs::is_symlink(dir / "g.md"));
         }},
        {"a note with a second name", [&] {
             testing::write_text(dir / "h.md", "old");
             fs::create_hard_link(dir / "h.md", dir / "h2.md");
         }, "h.md", std::nullopt, "", [&] { EXPECT_EQ(text("h2.md"), "new"); }},
    };
    for (const auto& c : cases) {
        c.setup();
        const auto before = testing::names_in(dir.path());
        const auto result = call("write_file", {{"path", c.path}, {"content", "new"}, {"mustExist", true}});
        if (c.kind) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().kind, *c.kind) << c.name;
            EXPECT_EQ(result.error().message, c.message) << c.name;
            EXPECT_EQ(testing::names_in(dir.path()), before) << c.name << ": something was made";
        } else {
            ASSERT_TRUE(result) << c.name << ": " << result.error().message;
            EXPECT_EQ(result->at("created"), false) << c.name;
        }
        c.check();
    }
    // Left out or false, a missing file is created as before.
    EXPECT_EQ(call("write_file", {{"path", "b.md"}, {"content", "made"}, {"mustExist", false}})->at("created"), true);
    EXPECT_EQ(call("write_file", {{"path", "x.md"}, {"content", ""}, {"mustExist", "yes"}}).error().message,
              "Argument \"mustExist\" of command write_file must be a boolean");
}

TEST_F(CommandTableTest, PickVaultFolderAnswersTheChoiceOrNull) {
    EXPECT_EQ(*call("pick_vault_folder", Json::object()), Json(nullptr));  // no picker at all
    context.pick_folder = [] { return std::optional<std::string>{}; };
    EXPECT_EQ(*call("pick_vault_folder", Json::object()), Json(nullptr));  // cancelled
    context.pick_folder = [] { return std::optional<std::string>{"/home/x/Notes"}; };
    EXPECT_EQ(*call("pick_vault_folder", Json::object()), Json("/home/x/Notes"));
}

TEST_F(CommandTableTest, WhateverEscapesAHandlerBecomesItsErrorTextWithoutQuotingIt) {
    struct Case {
        std::function<void()> escape;
        std::string error;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, "Not enough memory to finish that. Close other programs or windows, then try again."},
        {[] { (void)Json{{"key", "sk-secret"}}.at("key").get<int>(); }, "Command boom failed unexpectedly"},
        {[] { throw std::runtime_error("sk-secret"); }, "Command boom failed unexpectedly"},
        {[] { throw 42; }, "Command boom failed unexpectedly"},
    };
    for (const auto& c : cases) {
        const CommandSpec boom{"boom", {}, RunsOn::Serial, [&](CommandContext&, const Json&) -> CommandResult {
                                   c.escape();
                                   return json_text(nullptr);
                               }};
        const auto answer = run_command(boom, context, Json::object());
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().message, c.error);
    }
    // A command the user knows by what it does is named so, with its own kind.
    const CommandSpec search{"search_notes", {}, RunsOn::Serial, [](CommandContext&, const Json&) -> CommandResult { throw std::bad_alloc(); }};
    const auto answer = run_command(search, context, Json::object());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, ErrorKind::NoMemory);
    EXPECT_EQ(answer.error().message, "Not enough memory to search the notes. Close other programs or windows, then try again.");
}

}  // namespace
}  // namespace quorvane
