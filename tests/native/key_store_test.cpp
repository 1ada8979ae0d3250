// The AI key in a real Secret Service. Runs inside with_keyring.sh, which
// gives this process a private session bus with an unlocked gnome-keyring.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ai/key_store.hpp"
#include "run/command_table.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::run_process;
using testing::TempDir;

// Every file under `folder` whose bytes hold `needle`.
std::vector<std::string> files_holding(const fs::path& folder, const std::string& needle) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec || !it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(needle) != std::string::npos) found.push_back(it->path().string());
    }
    return found;
}

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class KeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(env_or_empty("DBUS_SESSION_BUS_ADDRESS").empty()) << "run through with_keyring.sh";
        ASSERT_TRUE(command_table().dispatch(context, "set_ai_key", {{"key", ""}}));
    }

    // The answer as JSON, or the error text.
    Result<Json> call(const std::string& name, const Json& args) {
        auto answer = command_table().dispatch(context, name, args);
        if (!answer) return fail(answer.error());
        return Json::parse(answer->text);
    }

    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
};

TEST_F(KeyStoreTest, StoresReplacesAndRemovesTheKey) {
    EXPECT_EQ(call("get_ai_key", Json::object()), Json(""));
    const std::string keys[] = {"sk-ant-first", "  sk spaced \t", "sk-\u00e9\u00fc-\U0001F511", "sk-ant-first"};
    for (const auto& key : keys) {
        EXPECT_EQ(call("set_ai_key", {{"key", key}}), Json(nullptr));
        EXPECT_EQ(call("get_ai_key", Json::object()), Json(key));
    }
    EXPECT_EQ(call("set_ai_key", {{"key", ""}}), Json(nullptr));
    EXPECT_EQ(call("get_ai_key", Json::object()), Json(""));
    // Removing what is not there is no failure.
    EXPECT_EQ(call("set_ai_key", {{"key", ""}}), Json(nullptr));
    EXPECT_EQ(call("set_ai_key", Json::object()).error().message, "Command set_ai_key is missing its argument \"key\"");
}

TEST_F(KeyStoreTest, AKeyWithANulIsRefusedRatherThanCut) {
    ASSERT_TRUE(call("set_ai_key", {{"key", "sk-kept"}}));
    EXPECT_EQ(call("set_ai_key", {{"key", std::string("sk-a\0b", 6)}}).error().message,
              "The AI key cannot contain a NUL character");
    EXPECT_EQ(call("get_ai_key", Json::object()), Json("sk-kept"));
}

TEST_F(KeyStoreTest, TheEntryIsNamedAfterTheApplication) {
    ASSERT_TRUE(call("set_ai_key", {{"key", "sk-named"}}));
    const auto search = run_process({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                                     "--object-path", "/org/freedesktop/secrets", "--method",
                                     "org.freedesktop.Secret.Service.SearchItems",
                                     "{'xdg:schema': 'com.quorvane.app', 'purpose': 'ai-key'}"});
    ASSERT_EQ(search.exit_code, 0) << search.err;
    // "([objectpath '/org/freedesktop/secrets/collection/login/1'], @ao [])"
    const auto start = search.out.find("'/");
    ASSERT_NE(start, std::string::npos) << search.out;
    const std::string item = search.out.substr(start + 1, search.out.find('\'', start + 1) - start - 1);
    const auto label = run_process({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                                    "--object-path", item, "--method", "org.freedesktop.DBus.Properties.Get",
                                    "org.freedesktop.Secret.Item", "Label"});
    ASSERT_EQ(label.exit_code, 0) << label.err;
    EXPECT_EQ(label.out, "(<'Quorvane AI key'>,)\n");
}

TEST_F(KeyStoreTest, TheKeyIsWrittenToNoFileInClear) {
    const std::string key = "sk-only-in-the-keyring-4b1d";
    ASSERT_TRUE(call("set_ai_key", {{"key", key}}));
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const std::string folder = env_or_empty(variable);
        ASSERT_FALSE(folder.empty()) << variable;
        EXPECT_EQ(files_holding(folder, key), std::vector<std::string>{}) << variable;
    }
}

class KeyStoreCliTest : public KeyStoreTest {
protected:
    TempDir home;
    std::map<std::string, std::string> env{{"HOME", home.path().string()}};

    testing::ProcessResult cli(const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& extra = {}) {
        std::vector<std::string> argv{QUORVANE_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        auto all = env;
        all.insert(extra.begin(), extra.end());
        return run_process(argv, all);
    }
};

TEST_F(KeyStoreCliTest, TheCommandLineReachesTheSameEntry) {
    const auto set = cli({"set_ai_key", R"({"key":"sk-from-cli \u00e9"})"});
    EXPECT_EQ(set.exit_code, 0) << set.err;
    EXPECT_EQ(set.out, "null\n");
    const auto get = cli({"get_ai_key"});
    EXPECT_EQ(get.exit_code, 0) << get.err;
    EXPECT_EQ(get.out, "\"sk-from-cli \u00e9\"\n");
    EXPECT_EQ(call("get_ai_key", Json::object()), Json("sk-from-cli \u00e9"));
    ASSERT_TRUE(call("set_ai_key", {{"key", ""}}));
    EXPECT_EQ(cli({"get_ai_key"}).out, "\"\"\n");
}

TEST_F(KeyStoreCliTest, WithoutAKeyringBothCommandsSaySoAndNothingIsWritten) {
    const std::string key = "sk-nowhere-else-93c2";
    // A session bus address where nothing listens.
    const std::map<std::string, std::string> no_bus{
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus-here").string()}};
    const auto set = cli({"set_ai_key", Json{{"key", key}}.dump()}, no_bus);
    EXPECT_EQ(set.exit_code, 1);
    EXPECT_EQ(set.err, std::string(kNoKeyring) + "\n");
    EXPECT_EQ(set.out, "");
    const auto get = cli({"get_ai_key"}, no_bus);
    EXPECT_EQ(get.exit_code, 1);
    EXPECT_EQ(get.err, std::string(kNoKeyring) + "\n");
    EXPECT_EQ(files_holding(home.path(), key), std::vector<std::string>{});
    EXPECT_EQ(call("get_ai_key", Json::object()), Json(""));  // the real keyring was not touched either
}

}  // namespace
}  // namespace quorvane
