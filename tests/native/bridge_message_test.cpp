// Messages from the page as the desktop host reads them.
#include <gtest/gtest.h>

#include "run/bridge_message.hpp"
#include "run/command_table.hpp"
#include "temp_dir.hpp"
#include "base/json_read.hpp"

namespace quorvane {
namespace {

TEST(BridgeMessage, ReadsWindowActionsAndCommandCalls) {
    const auto drag = read_bridge_message(R"({"window":"startDrag"})");
    ASSERT_TRUE(drag);
    EXPECT_EQ(std::get<WindowAction>(*drag).action, "startDrag");

    const auto call = read_bridge_message(R"({"command":"write_file","args":{"path":"a.md","content":"x"}})");
    ASSERT_TRUE(call);
    EXPECT_EQ(std::get<CommandCall>(*call).name, "write_file");
    EXPECT_EQ(std::get<CommandCall>(*call).args, (Json{{"path", "a.md"}, {"content", "x"}}));

    const auto bare = read_bridge_message(R"({"command":"list_tree"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(std::get<CommandCall>(*bare).args, Json::object());
}

TEST(BridgeMessage, RefusesMalformedMessagesWithoutQuotingThem) {
    std::string deep_args = R"({"command":"read_file","args":{"path":"secret.md","x":)";
    for (int i = 0; i < 50'000; ++i) deep_args += '[';
    for (int i = 0; i < 50'000; ++i) deep_args += ']';
    deep_args += "}}";
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string malformed = kMalformedMessage;
    const Case cases[] = {
        {deep_args, malformed + ": nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"},
        {R"({"command":"read_file","args":{"path":"secret.md","x":1e999}})",
         malformed + ": number out of range at line 1, column 59"},
        {R"({"command":"read_file","args":{"path":"secret)",
         malformed + ": parse error at line 1, column 46: syntax error while parsing value - invalid string: missing closing quote"},
        {R"(["secret"])", malformed},
        {R"("secret")", malformed},
        {R"({"command":5,"args":{"secret":1}})", malformed},
        {R"({"window":5,"args":{"secret":1}})", malformed},
        {R"({"args":{"secret":1}})", malformed},
    };
    for (const auto& c : cases) {
        const auto read = read_bridge_message(c.text);
        ASSERT_FALSE(read) << c.text.substr(0, 80);
        EXPECT_EQ(read.error().message, c.error);
    }
}

// Arguments that are not an object reach the table, which refuses them
// before any command code runs, as it does for the page.
TEST(BridgeMessage, ArgumentsOfTheWrongShapeAreRefusedByTheTable) {
    testing::TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {R"({"command":"list_tree","args":null})", "Arguments of command list_tree must be a JSON object"},
        {R"({"command":"read_file","args":{"path":5}})", "Argument \"path\" of command read_file must be a string"},
        {R"({"command":"list_tree_part","args":{"stamp":"s","part":1e300}})",
         "Argument \"part\" of command list_tree_part must be a whole number"},
        {R"({"command":"write_file","args":{"path":"a.md","content":[[["x"]]]}})",
         "Argument \"content\" of command write_file must be a string"},
    };
    for (const auto& c : cases) {
        const auto read = read_bridge_message(c.text);
        ASSERT_TRUE(read) << c.text;
        const auto& call = std::get<CommandCall>(*read);
        const auto answer = command_table().dispatch(context, call.name, call.args);
        ASSERT_FALSE(answer) << c.text;
        EXPECT_EQ(answer.error().message, c.error);
    }
    EXPECT_TRUE(testing::names_in(dir.path()).empty());
}

// A command that fails answers its promise with its message and kind as
// JSON (and the errno's name where the message is the system's text), which
// the bridge script turns back into { message, kind[, system] }.
TEST(BridgeMessage, ACommandsFailureIsRepliedAsJsonWithItsMessageAndKind) {
    testing::TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
    testing::write_text(dir / "taken.md", "x");
    struct Case {
        std::string text;
        std::string reply;
    };
    const Case cases[] = {
        {R"({"command":"read_file","args":{"path":"missing.md"}})",
         R"j({"message":"No such file or directory (os error 2)","kind":"not-found","system":"ENOENT"})j"},
        {R"({"command":"read_file","args":{"path":"../taken.md"}})",
         R"({"message":"Path escapes vault directory","kind":"escapes"})"},
        {R"({"command":"create_file","args":{"path":"taken.md","content":""}})",
         R"({"message":"A file or folder already exists at that path","kind":"exists"})"},
        {R"({"command":"move_path","args":{"from":"taken.md","to":""}})",
         R"({"message":"from and to are required","kind":"other"})"},
    };
    for (const auto& c : cases) {
        const auto read = read_bridge_message(c.text);
        ASSERT_TRUE(read) << c.text;
        const auto& call = std::get<CommandCall>(*read);
        const auto answer = command_table().dispatch(context, call.name, call.args);
        ASSERT_FALSE(answer) << c.text;
        EXPECT_EQ(bridge_error_reply(answer.error()), c.reply) << c.text;
    }
    // Quotes, line breaks and bytes that are not UTF-8 still make JSON the script can read.
    const auto odd = read_json(bridge_error_reply({ErrorKind::Other, "say \"hi\"\n\xff"}));
    ASSERT_TRUE(odd);
    EXPECT_EQ(*odd, (Json{{"message", "say \"hi\"\n\xEF\xBF\xBD"}, {"kind", "other"}}));
}

}  // namespace
}  // namespace quorvane
