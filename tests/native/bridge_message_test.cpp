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

// What the page's strings can hold and JSON cannot: half of an emoji (a
// prompt cut inside one, a half pasted) or a byte that is not UTF-8. Each
// is read as U+FFFD; whole pairs and other escapes stay as they are.
TEST(BridgeMessage, LoneSurrogatesAndStrayBytesAreReadAsReplacementCharacters) {
    struct Case {
        std::string content;   // as it stands inside the JSON string
        std::string expected;  // the argument as read, UTF-8
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600
    const Case cases[] = {
        {R"(half \ud83d)", "half " + fffd},                        // high alone, at the end
        {R"(\ud83d half)", fffd + " half"},                        // high alone, at the start
        {R"(a\ude00b)", "a" + fffd + "b"},                         // low alone
        {R"(\ude00\ud83d)", fffd + fffd},                          // the two halves the wrong way round
        {R"(\ud83d\ud83d\ude00)", fffd + grin},                    // a high before a whole pair
        {R"(\uD83D\uDE00 whole)", grin + " whole"},                // a whole pair, capitals
        {R"(\\ud83d)", "\\ud83d"},                                 // an escaped backslash, not an escape
        {R"(\\\ud83d)", "\\" + fffd},                              // a backslash, then a lone half
        {R"(tab\t\u00e9\"q\")", "tab\t\xC3\xA9\"q\""},             // other escapes untouched
        {"stray \xff byte", "stray " + fffd + " byte"},            // not UTF-8
        {"cut \xF0\x9F\x98", "cut " + fffd},                       // a sequence cut short
        {grin + "\xC0\xAF", grin + fffd + fffd},                   // an overlong form
    };
    for (const auto& c : cases) {
        const std::string text = R"({"command":"write_file","args":{"path":"a.md","content":")" + c.content + R"("}})";
        const auto read = read_bridge_message(text);
        ASSERT_TRUE(read) << c.content << ": " << read.error().message;
        EXPECT_EQ(std::get<CommandCall>(*read).args.at("content").get<std::string>(), c.expected) << c.content;
    }
    // A half in a key is mended as well; a message that is broken besides still fails.
    const auto key = read_bridge_message(R"({"command":"list_tree","args":{"\udc00":1}})");
    ASSERT_TRUE(key);
    EXPECT_TRUE(std::get<CommandCall>(*key).args.contains(fffd));
    EXPECT_FALSE(read_bridge_message("{\"command\":\"list_tree\",\"args\":{\"\\ud83d\"}}"));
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
