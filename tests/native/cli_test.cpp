#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "temp_dir.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::run_process;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

class CliTest : public ::testing::Test {
protected:
    TempDir home;
    TempDir vault;
    // A private home, so the default vault never lands in the real one.
    std::map<std::string, std::string> env{{"HOME", home.path().string()},
                                           {"XDG_CONFIG_HOME", (home / ".config").string()}};

    testing::ProcessResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), QUORVANE_CLI);
        return run_process(args, env);
    }
};

TEST_F(CliTest, PrintsVersionAndHelp) {
    EXPECT_EQ(cli({"--version"}).out, "0.2.0\n");
    const auto help = cli({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("quorvane-cli [--vault DIR] COMMAND [ARGS-JSON]"), std::string::npos);
    EXPECT_NE(help.out.find("move_path from to"), std::string::npos);
    EXPECT_NE(help.out.find("stat_files paths"), std::string::npos);
}

TEST_F(CliTest, AnswersJsonOnOneLineOrTheErrorTextWithStatusOne) {
    const std::string dir = vault.path().string();
    auto written = cli({"--vault", dir, "write_file", R"({"path":"a b/n.md","content":"line1\nline2"})"});
    EXPECT_EQ(written.exit_code, 0);
    EXPECT_TRUE(written.out.starts_with("{\"created\":true,\"stamp\":\"")) << written.out;
    EXPECT_TRUE(written.out.ends_with("\"}\n")) << written.out;
    EXPECT_EQ(cli({"--vault", dir, "read_file", R"({"path":"a b/n.md"})"}).out, "\"line1\\nline2\"\n");
    EXPECT_EQ(cli({"--vault", dir, "list_tree"}).out,
              R"([{"name":"a b","path":"a b","type":"folder","children":[{"name":"n.md","path":"a b/n.md","type":"file"}]}])"
              "\n");
    const auto refused = cli({"--vault", dir, "move_path", R"({"from":"x","to":"../y"})"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "Path escapes vault directory\n");
    EXPECT_EQ(refused.out, "");
    const auto unknown = cli({"--vault", dir, "Read_File", "{}"});
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.err, "Command Read_File not found\n");
    const auto bad_vault = cli({"--vault", (vault / "missing").string(), "list_files"});
    EXPECT_EQ(bad_vault.exit_code, 1);
    EXPECT_EQ(bad_vault.err, "That folder does not exist\n");
    EXPECT_EQ(cli({"list_files", "{not json"}).exit_code, 2);
}

TEST_F(CliTest, DefaultVaultIsQuorvaneInTheHomeFolderAndIsCreated) {
    const auto answer = cli({"get_vault_path"});
    EXPECT_EQ(answer.out, "\"" + (home / "Quorvane").string() + "\"\n");
    EXPECT_TRUE(fs::is_directory(home / "Quorvane"));
}

// Only bounds a hang: each wait returns as soon as the line it waits for is printed.
constexpr auto kPatience = 30s;

TEST_F(CliTest, WatchPrintsALinePerOutsideChange) {
    Child watcher({QUORVANE_CLI, "--vault", vault.path().string(), "watch"}, env);
    std::vector<std::string> lines;
    // Written again until the starting watcher has the folder in view.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    for (int i = 0; lines.empty() && std::chrono::steady_clock::now() < until; ++i) {
        write_text(vault / "outside.md", std::to_string(i));
        lines = watcher.wait_for_lines(1, 300ms);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "vault-changed");
}

TEST_F(CliTest, WatchPrintsOneLineWhenTheWatchLimitIsReachedAndStillSeesChangesPastIt) {
    write_text(vault / "a/b/n.md", "note");
    auto limited_env = env;
    limited_env["QUORVANE_MAX_WATCHES"] = "1";
    Child watcher({QUORVANE_CLI, "--vault", vault.path().string(), "watch"}, limited_env);
    auto lines = watcher.wait_for_lines(1, kPatience);
    ASSERT_EQ(lines, std::vector<std::string>{"vault-watch-limited"});
    // Past the limit, the periodic check reports it.
    write_text(vault / "a/b/n.md", "a longer note");
    lines = watcher.wait_for_lines(2, kPatience);
    EXPECT_EQ(lines, (std::vector<std::string>{"vault-watch-limited", "vault-changed"}));
}

TEST_F(CliTest, StatFilesAnswersAStampOrNullPerPath) {
    write_text(vault / "n.md", "note");
    const auto answer = cli({"--vault", vault.path().string(), "stat_files", R"({"paths":["n.md","gone.md"]})"});
    ASSERT_EQ(answer.exit_code, 0) << answer.err;
    const auto json = nlohmann::json::parse(answer.out);
    EXPECT_TRUE(json.at("n.md").is_string());
    EXPECT_TRUE(json.at("gone.md").is_null());
}

std::string deeply_nested(const std::string& key, int depth) {
    return "{\"" + key + "\":\"SECRET\",\"x\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST_F(CliTest, MalformedArgumentsAnswerAClearErrorAndNeverEchoTheInput) {
    struct Case {
        std::string command;
        std::string args;
        bool on_stdin;
        int exit_code;
        std::string error;  // standard error starts with this
    };
    const std::string unreadable = "quorvane-cli: ARGS-JSON cannot be read: ";
    const Case cases[] = {
        {"read_file", R"({"path":"SECRET","x":1e999})", false, 2, unreadable + "number out of range at line 1"},
        {"read_file", R"({"path":"SECRET","x":-1e999})", true, 2, unreadable + "number out of range at line 1"},
        {"read_file", deeply_nested("path", 50'000), true, 2, unreadable + "nested deeper than 64 levels"},
        {"stat_files", R"({"paths":)" + std::string(50'000, '[') + "\"SECRET\"", true, 2,
         unreadable + "nested deeper than 64 levels"},
        {"read_file", "{\"path\":\"SECRET\xff.md\"}", false, 2,
         unreadable + "parse error at line 1, column 16: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
        {"read_file", R"({"path":"SECRET)", false, 2,
         unreadable + "parse error at line 1, column 16: syntax error while parsing value - invalid string: missing closing quote"},
        {"read_file", R"({"path":"SECRET")", true, 2,
         unreadable + "parse error at line 1, column 17: syntax error while parsing object - unexpected end of input"},
        {"read_file", R"({"path":5,"x":"SECRET"})", false, 1, "Argument \"path\" of command read_file must be a string"},
        {"write_file", R"({"path":"SECRET.md","content":{"a":1}})", false, 1,
         "Argument \"content\" of command write_file must be a string"},
        {"read_file", R"(["SECRET"])", false, 1, "Arguments of command read_file must be a JSON object"},
        {"list_tree_part", R"({"stamp":"SECRET","part":1e999})", false, 2, unreadable + "number out of range at line 1"},
        {"list_tree_part", R"({"stamp":"SECRET","part":99999999999999999999999})", false, 1,
         "Argument \"part\" of command list_tree_part must be a whole number"},
        {"list_tree_part", R"({"stamp":"SECRET","part":-1})", false, 1,
         "Argument \"part\" of command list_tree_part must be a whole number"},
        {"list_tree_part", R"({"stamp":"SECRET","part":18446744073709551615})", false, 1,
         "The vault listing changed while it was being read; list it again"},
        {"ai_chat", R"({"provider":"openai","apiKey":"SECRET","model":"m","system":"","messages":[[]]})", false, 1,
         "Argument \"messages\" of command ai_chat must hold objects"},
    };
    for (const auto& c : cases) {
        const auto answer = c.on_stdin ? run_process({QUORVANE_CLI, "--vault", vault.path().string(), c.command, "-"},
                                                     env, c.args)
                                       : cli({"--vault", vault.path().string(), c.command, c.args});
        const std::string label = c.command + " " + c.args.substr(0, 60);
        EXPECT_EQ(answer.exit_code, c.exit_code) << label << "\n" << answer.err;
        EXPECT_TRUE(answer.err.starts_with(c.error)) << label << "\n" << answer.err;
        EXPECT_EQ(answer.err.find("SECRET"), std::string::npos) << label << "\n" << answer.err;
        EXPECT_EQ(answer.out, "") << label;
    }
    EXPECT_TRUE(testing::names_in(vault.path()).empty());
}

TEST_F(CliTest, SetAiKeyFromMalformedStandardInputNeverPrintsTheKey) {
    const std::string key = "sk-ant-api03-kEyKeYkEy";
    const std::string inputs[] = {
        "{\"key\":\"" + key,                     // cut short
        "{\"key\":" + key + "}",                  // not quoted
        "{\"key\":\"" + key + "\\q\"}",           // a bad escape
        "{\"key\":\"" + key + "\t\"}",             // a raw tab
        "{\"key\":\"" + key + "\"",               // the object left open
        "\"" + key + "\"}",                         // trailing text
        "{\"key\":\"" + key + "\xC3\"}",           // cut inside a UTF-8 sequence
    };
    for (const auto& input : inputs) {
        const auto answer = run_process({QUORVANE_CLI, "set_ai_key", "-"}, env, input);
        EXPECT_EQ(answer.exit_code, 2) << answer.err;
        EXPECT_TRUE(answer.err.starts_with("quorvane-cli: ARGS-JSON cannot be read: parse error at line 1"))
            << answer.err;
        EXPECT_EQ(answer.err.find("kEyKeY"), std::string::npos) << answer.err;
        EXPECT_EQ(answer.out.find("kEyKeY"), std::string::npos) << answer.out;
    }
}

}  // namespace
}  // namespace quorvane
