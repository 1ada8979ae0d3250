// ai_chat against a provider played on loopback: what reaches the provider,
// what comes back, and every way a call fails.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ai/http_client.hpp"
#include "ai/provider_api.hpp"
#include "fake_provider.hpp"
#include "provider_commands.hpp"
#include "run/command_table.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::Canned;
using testing::FakeProvider;
using testing::Received;
using testing::ScopedEnv;
using testing::TempDir;

// Both reply bodies carry the same text, so a test that runs over either provider can compare the
// result with "fine". Each holds only the fields needed to reach that text.
constexpr const char* kAnthropicOk = R"({"content":[{"type":"text","text":"fine"}]})";
constexpr const char* kOpenAiOk = R"({"choices":[{"message":{"content":"fine"}}]})";

// Builds the argument record of one ai_chat call. The model is fixed to "m-1", which the tests of
// the sent body compare against, so changing it here breaks them.
Json chat_args(const std::string& provider, const std::string& key, Json messages = Json::array(),
               const std::string& system = "Be brief.") {
    // An empty list stands for one default user turn, so a test cannot send an empty message list
    // through this helper. The inner list of name and value pairs becomes a JSON object, the outer
    // one an array that holds it.
    if (messages.empty()) messages = Json::array({{{"role", "user"}, {"content", "Hi"}}});
    return {{"provider", provider}, {"apiKey", key}, {"model", "m-1"}, {"system", system}, {"messages", messages}};
}

// The command table with both providers pointed at a loopback server.
class AiChatTest : public testing::ProviderCommandsTest {
protected:

    // The reply text, or the error text.
    Result<std::string> chat(const Json& args) {
        // Going through the command table, not calling the provider code directly, puts the
        // argument checks of the command under test as well.
        auto answer = command_table().dispatch(context, "ai_chat", args);
        if (!answer) return fail(answer.error());
        // The command answers JSON text, so a plain reply arrives quoted and escaped ("\"fine\"")
        // and has to be parsed before tests can compare it with the bare words.
        return Json::parse(answer->text).get<std::string>();
    }
};

// Pins the order of the two checks: "off" with a blank key complains about the key, while "off"
// with "sk-1" complains about the provider.
TEST_F(AiChatTest, TheKeyIsTestedBeforeTheProviderAndNothingIsSent) {
    struct Case {
        std::string provider;
        std::string key;
        std::string error;
    };
    // The first four rows have a key made of nothing but white space, with known and unknown
    // providers mixed. The last four have a usable key and names that match no provider;
    // "Anthropic" and "OPENAI" show that the match is case sensitive.
    const Case cases[] = {
        {"off", "  ", "API key is required"},
        {"nonsense", "", "API key is required"},
        {"openai", "\t\n\r ", "API key is required"},
        {"anthropic", "\u00a0\u3000\u2003", "API key is required"},  // Unicode spaces count as blank
        {"off", "sk-1", "Unknown AI provider"},
        {"Anthropic", "sk-1", "Unknown AI provider"},
        {"OPENAI", "sk-1", "Unknown AI provider"},
        {"", "sk-1", "Unknown AI provider"},
    };
    for (const auto& c : cases) {
        const auto result = chat(chat_args(c.provider, c.key));
        // Fatal on purpose: the next line reads the error, which a successful result does not
        // have.
        ASSERT_FALSE(result) << c.provider;
        EXPECT_EQ(result.error().message, c.error) << c.provider << " / [" << c.key << "]";
    }
    // Looked at after the loop, so one check covers every row: none of the refusals came after a
    // request had gone out.
    EXPECT_TRUE(provider.received().empty());
}

TEST_F(AiChatTest, MessagesMustHoldRoleAndContentTextsBeforeAnythingElseIsLookedAt) {
    // The turns in order: not an object, no content, no role, a null content, and a good turn
    // followed by one whose role is a number. The last row fails if only the first turn is
    // checked.
    const Json bad_turns[] = {
        Json::array({"just text"}),
        Json::array({{{"role", "user"}}}),
        Json::array({{{"content", "hi"}}}),
        Json::array({{{"role", "user"}, {"content", nullptr}}}),
        Json::array({{{"role", "user"}, {"content", "ok"}}, {{"role", 1}, {"content", "hi"}}}),
    };
    for (const auto& turns : bad_turns) {
        // A blank key too: the argument check still comes first.
        const auto result = chat(chat_args("anthropic", " ", turns));
        ASSERT_FALSE(result) << turns.dump();
        // Only the start is compared, because what follows differs with the kind of mistake in the
        // turn.
        EXPECT_TRUE(result.error().message.starts_with("Argument \"messages\" of command ai_chat")) << result.error().message;
    }
    EXPECT_TRUE(provider.received().empty());
}

TEST_F(AiChatTest, AnthropicReceivesTheKeyHeadersAndExactlyTheDocumentedBody) {
    provider.answer("/v1/messages", Canned{200, kAnthropicOk});
    // The turns carry extra fields (attachments, extra) that must not travel on, and an empty
    // content that must.
    const Json turns = Json::parse(R"([
        {"role":"user","content":"First","attachments":["notes/a.md"]},
        {"role":"assistant","content":"Answer","extra":{"x":1}},
        {"role":"user","content":""}])");
    // The system text is empty here, and the body below still expects a "system" field holding "".
    // The spaces inside the key must reach the header unchanged.
    ASSERT_EQ(chat(chat_args("anthropic", "sk-ant key 1", turns, "")), "fine");

    const auto received = provider.received();
    // Fatal, since the next line takes element 0. It also shows that one chat makes one request,
    // with no retry or probe beside it.
    ASSERT_EQ(received.size(), 1u);
    const Received& r = received[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/messages");
    EXPECT_EQ(r.header("x-api-key"), "sk-ant key 1");
    EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(r.header("content-type"), "application/json");
    // No value means the header was absent, which is not the same as present and empty. The key
    // must travel in one header only.
    EXPECT_EQ(r.header("authorization"), std::nullopt);
    // Both sides are parsed, so field order and spacing do not matter, but the comparison is of
    // whole values: a leftover "attachments" or "extra" would make them differ.
    EXPECT_EQ(Json::parse(r.body), Json::parse(R"({
        "model":"m-1","max_tokens":4096,"system":"",
        "messages":[{"role":"user","content":"First"},{"role":"assistant","content":"Answer"},
                    {"role":"user","content":""}]})"));
}

TEST_F(AiChatTest, OpenAiReceivesTheBearerKeyAndTheSystemTurnFirst) {
    provider.answer("/v1/chat/completions", Canned{200, kOpenAiOk});
    const Json turns = Json::parse(R"([
        {"role":"user","content":"One","attachments":[]},
        {"role":"assistant","content":"Two"},
        {"role":"user","content":"Three"}])");
    // The empty system text is the edge case: a system turn with empty content is still sent
    // first, not dropped.
    for (const std::string system : {"You know the vault.", ""}) {
        ASSERT_EQ(chat(chat_args("openai", "sk-proj key", turns, system)), "fine");
        // The provider keeps the requests of both rounds, so the latest one is the last element.
        const Received r = provider.received().back();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/v1/chat/completions");
        EXPECT_EQ(r.header("authorization"), "Bearer sk-proj key");
        EXPECT_EQ(r.header("x-api-key"), std::nullopt);
        EXPECT_EQ(r.header("content-type"), "application/json");
        Json expected = Json::parse(R"({"model":"m-1","max_tokens":4096,"messages":[
            {"role":"system","content":""},{"role":"user","content":"One"},
            {"role":"assistant","content":"Two"},{"role":"user","content":"Three"}]})");
        // The system text is assigned into the parsed value, so the template above serves both
        // rounds and the text needs no JSON escaping.
        expected["messages"][0]["content"] = system;
        EXPECT_EQ(Json::parse(r.body), expected) << system;
    }
}

// Checks the raw bytes of the request. A server that parses HTTP drops white space around a header
// value, so it could not show whether the blanks were sent.
TEST(AiChatWire, AKeyWithSpacesAroundItIsSentWithThem) {
    const std::string key = "  sk-spaced key\t ";
    struct Case {
        std::string provider;
        std::string variable;
        std::string header_line;
    };
    const Case cases[] = {
        {"anthropic", "QUORVANE_ANTHROPIC_BASE_URL", "x-api-key: " + key + "\r\n"},
        {"openai", "QUORVANE_OPENAI_BASE_URL", "Authorization: Bearer " + key + "\r\n"},
    };
    for (const auto& c : cases) {
        const std::string body = c.provider == "anthropic" ? kAnthropicOk : kOpenAiOk;
        // The answer is a complete HTTP response written by hand. Content-Length is computed from
        // the body so the client knows where it ends, and the connection closes after it.
        testing::RawHttpCapture capture("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // The variable has to stay set until dispatch returns, so it lives as long as the loop
        // round. Each round has its own capture and therefore its own address.
        ScopedEnv host(c.variable, capture.base_url());
        TempDir dir;
        VaultState state{dir.path()};
        CommandContext context{state, {}};
        const auto answer = command_table().dispatch(context, "ai_chat", chat_args(c.provider, key));
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(answer->text, "\"fine\"");
        // The line break in front ties the match to the start of a header line, and the one that
        // ends header_line proves that the trailing space and tab were sent too.
        EXPECT_NE(capture.request().find("\r\n" + c.header_line), std::string::npos) << capture.request();
    }
}

TEST_F(AiChatTest, FailureStatusesAndUnreadableBodiesGiveTheDocumentedTexts) {
    struct Case {
        Canned reply;
        std::string error;
    };
    const std::string html = "<html><body><h1>500 Internal Server Error</h1></body></html>\n";
    // An error.message that is a string becomes the error text. Anything else gives the whole body
    // as it came: HTML, an empty body, a flat "error", a message that is a number, or no message.
    // Blanks around the JSON do not stop it being read, as the 503 row shows.
    const Case cases[] = {
        {{401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key","code":7}})"},
         "invalid x-api-key"},
        {{429, R"({"error":{"message":"Rate limited"}})", "application/json; charset=utf-8"}, "Rate limited"},
        {{500, html, "text/html"}, html},
        {{502, "", ""}, ""},
        {{400, R"({"error":"flat string"})"}, R"({"error":"flat string"})"},
        {{403, R"({"error":{"message":5}})"}, R"({"error":{"message":5}})"},
        {{404, R"({"error":{"type":"not_found"}})"}, R"({"error":{"type":"not_found"}})"},
        {{503, "  {\"error\":{\"message\":\"Overloaded\"}}  \n"}, "Overloaded"},
        {{302, "moved", "text/plain"}, "moved"},  // redirects are not followed
    };
    // The first element spells out its pair type, which lets the second be a plain braced list.
    // Each row runs against both providers, so they must share one way of reading failures.
    for (const auto& [path, name] : {std::pair{"/v1/messages", "anthropic"}, {"/v1/chat/completions", "openai"}}) {
        for (const auto& c : cases) {
            provider.answer(path, c.reply);
            const auto result = chat(chat_args(name, "sk-1"));
            ASSERT_FALSE(result) << c.reply.status;
            EXPECT_EQ(result.error().message, c.error) << name << " " << c.reply.status;
        }
    }
}

TEST_F(AiChatTest, AKeyEchoedBackIsMaskedInTheErrorText) {
    struct Case {
        std::string key;
        Canned reply;
        std::string error;
    };
    // Covers a key inside a JSON message, a key that occurs twice in plain text, and a key sent
    // with blanks around it but echoed without them. The third would slip through if only the
    // exact text of the argument were masked.
    const Case cases[] = {
        {"sk-echo-1234", {401, R"({"error":{"message":"Incorrect API key provided: sk-echo-1234."}})"},
         "Incorrect API key provided: [API key]."},
        {"sk-echo-1234", {500, "key sk-echo-1234 and again sk-echo-1234", "text/plain"},
         "key [API key] and again [API key]"},
        // Sent with spaces, echoed as the server read it.
        {"  sk-echo-1234	", {403, "forbidden: sk-echo-1234", "text/plain"}, "forbidden: [API key]"},
        {"sk-echo-1234", {200, "sk-echo-1234"}, ""},  // not JSON: the reader describes it without quoting
    };
    for (const auto& c : cases) {
        provider.answer("/v1/chat/completions", c.reply);
        const auto result = chat(chat_args("openai", c.key));
        ASSERT_FALSE(result);
        // Searches for the beginning of the key, not the whole of it, so a key that was cut or
        // masked in part is caught as well.
        EXPECT_EQ(result.error().message.find("sk-echo"), std::string::npos) << result.error().message;
        // An empty expected text means the wording is not pinned, only the absence of the key.
        if (!c.error.empty()) {
            EXPECT_EQ(result.error().message, c.error);
        }
    }
}

TEST_F(AiChatTest, ASuccessBodyThatIsNotTheReplyRecordFailsWithTheReadersDescription) {
    struct Case {
        std::string provider;
        std::string body;
        std::string error;  // a prefix for parse errors, else the whole text
        bool prefix;
    };
    // The column tells where reading stopped. In the third row the object fills columns 1 to 14
    // and a space column 15; "trailing" then starts like "true", and its third letter, in column
    // 18, is the first that does not fit. Shape errors name the path to the field, what was
    // expected and what was found.
    const Case cases[] = {
        {"anthropic", "<html>ok</html>", "parse error at line 1, column 1", true},
        {"openai", "", "parse error at line 1, column 1", true},
        {"openai", R"({"choices":[]} trailing)", "parse error at line 1, column 18", true},
        {"anthropic", R"({"content":"text"})", "invalid type at content: expected a list, found string", false},
        {"anthropic", R"({"content":[{"text":"no type"}]})", "missing field content[0].type", false},
        {"anthropic", R"({"content":[{"type":"text","text":7}]})",
         "invalid type at content[0].text: expected a string, found number", false},
        {"anthropic", "[]", "invalid type at the top level: expected an object, found array", false},
        {"openai", R"({"choices":[{"message":"hi"}]})",
         "invalid type at choices[0].message: expected an object, found string", false},
        // Later choices are not used, but they still have to be readable.
        {"openai", R"({"choices":[{"message":{"content":"a"}},{"message":{"content":["b"]}}]})",
         "invalid type at choices[1].message.content: expected a string, found array", false},
    };
    for (const auto& c : cases) {
        provider.answer(c.provider == "anthropic" ? "/v1/messages" : "/v1/chat/completions", Canned{200, c.body});
        const auto result = chat(chat_args(c.provider, "sk-1"));
        ASSERT_FALSE(result) << c.body;
        // Parse errors go on with further detail after the position, so only their start is
        // compared; shape errors are compared whole.
        if (c.prefix) {
            EXPECT_TRUE(result.error().message.starts_with(c.error)) << result.error().message;
        } else {
            EXPECT_EQ(result.error().message, c.error);
        }
    }
}

TEST_F(AiChatTest, RepliesAreReadAsDocumented) {
    struct Case {
        std::string provider;
        std::string body;
        std::string text;
    };
    // For anthropic, blocks of type "text" are joined in order with nothing between them and other
    // types are skipped, even an image block that has a text field. For openai only the first
    // choice counts: when its message is null the answer is empty, although the second choice has
    // content. Missing or null parts give an empty reply, not a failure.
    const Case cases[] = {
        {"anthropic",
         R"({"id":"msg_1","content":[{"type":"text","text":"Hello"},{"type":"tool_use","id":"t","input":{}},)"
         R"({"type":"text","text":", world"}],"stop_reason":"end_turn"})",
         "Hello, world"},
        {"anthropic", R"({"id":"msg_1"})", ""},
        {"anthropic", R"({"content":null})", ""},
        {"anthropic", R"({"content":[{"type":"thinking","thinking":"hm"},{"type":"image","text":"not text"}]})", ""},
        {"anthropic", R"({"content":[{"type":"text"},{"type":"text","text":null},{"type":"text","text":"x"}]})", "x"},
        {"anthropic", R"({"content":[{"type":"text","text":"line\n"},{"type":"text","text":"\u00e9\ud83d\ude00"}]})",
         "line\n\u00e9\U0001F600"},
        {"openai", R"({"choices":[{"message":{"role":"assistant","content":"first"}},{"message":{"content":"second"}}]})",
         "first"},
        {"openai", R"({"choices":[]})", ""},
        {"openai", R"({"object":"chat.completion"})", ""},
        {"openai", R"({"choices":null})", ""},
        {"openai", R"({"choices":[{"finish_reason":"stop"}]})", ""},
        {"openai", R"({"choices":[{"message":null},{"message":{"content":"second"}}]})", ""},
        {"openai", R"({"choices":[{"message":{"content":null,"refusal":"no"}}]})", ""},
    };
    for (const auto& c : cases) {
        provider.answer(c.provider == "anthropic" ? "/v1/messages" : "/v1/chat/completions", Canned{200, c.body});
        const auto result = chat(chat_args(c.provider, "sk-1"));
        // The streamed part is evaluated only when the assertion fails, so asking for the error
        // here does not touch a successful result.
        ASSERT_TRUE(result) << c.body << ": " << result.error().message;
        EXPECT_EQ(*result, c.text) << c.body;
    }
}

TEST_F(AiChatTest, BodiesAreDecodedByTheCharsetOfTheirContentType) {
    struct Case {
        std::string content_type;
        std::string bytes;
        std::string text;
    };
    // The UTF-16 row passes a length of 4 because the text holds NUL bytes that would otherwise
    // end it early. Bytes that cannot be decoded become U+FFFD: the stray FF gives one, and the
    // unfinished pair E2 82 at the end gives one for both bytes. The charset name is found in any
    // letter case, quoted, or after another parameter.
    const Case cases[] = {
        {"text/plain; charset=ISO-8859-1", "caf\xE9 \xFC", "caf\u00e9 \u00fc"},
        {"text/plain;charset=\"windows-1252\"", "\x93quoted\x94", "\u201cquoted\u201d"},
        {"text/plain; format=flowed; CHARSET=utf-16le", std::string("h\0i\0", 4), "hi"},
        {"text/plain", "caf\xC3\xA9", "caf\u00e9"},
        {"", "caf\xC3\xA9", "caf\u00e9"},
        {"text/plain", "bad \xFF byte", "bad \uFFFD byte"},
        {"text/plain; charset=utf-8", "cut \xE2\x82", "cut \uFFFD"},
        {"text/plain; charset=x-no-such-charset", "caf\xC3\xA9", "caf\u00e9"},  // unknown: read as UTF-8
        {"text/plain; charset=us-ascii", "ok \x80", "ok \uFFFD"},
    };
    for (const auto& c : cases) {
        // A failing status makes the decoded body come back as the error text, so plain text can
        // be compared without wrapping it in a reply record.
        provider.answer("/v1/messages", Canned{418, c.bytes, c.content_type});
        const auto result = chat(chat_args("anthropic", "sk-1"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.text) << c.content_type;
    }
    // A success body is decoded before it is read as JSON.
    provider.answer("/v1/chat/completions",
                    Canned{200, "{\"choices\":[{\"message\":{\"content\":\"d\xE9j\xE0 vu\"}}]}",
                           "application/json; charset=iso-8859-1"});
    // The body holds the single bytes E9 and E0, which are not valid UTF-8 on their own, so this
    // text can only come out if the charset was applied before the parse.
    EXPECT_EQ(chat(chat_args("openai", "sk-1")), "d\u00e9j\u00e0 vu");
}

TEST(AiChatTransport, SendingFailuresGiveTheClientsDescriptionAndNeverTheKey) {
    const std::string key = "sk-secret-7f3a";
    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
    std::string closed_url;
    {
        // Started only to obtain an address. Once the block ends the server is gone, and the saved
        // URL leads to a port where the connection is refused.
        FakeProvider gone;
        closed_url = gone.base_url();
    }
    struct Case {
        std::string base_url;
        std::string api_key;
        std::string error_part;
    };
    // The base URL must be a scheme and host with an optional numeric port: a path, a user name, a
    // word as port and another scheme are each turned down. The last row has a good URL and a key
    // with a line break, which would otherwise start a header of its own.
    const Case cases[] = {
        {closed_url, key, "Couldn't connect to server"},
        {"http://no-such-host.invalid", key, "QUORVANE_OPENAI_BASE_URL must be https://host"},  // clear text: loopback only
        {"https://no-such-host.invalid", key, "Could not resolve host: no-such-host.invalid"},
        {"ftp://127.0.0.1", key, "QUORVANE_OPENAI_BASE_URL must be https://host"},
        {"https://api.example.com/v2", key, "QUORVANE_OPENAI_BASE_URL must be https://host"},
        {"https://user@api.example.com", key, "QUORVANE_OPENAI_BASE_URL must be https://host"},
        {"https://api.example.com:port", key, "QUORVANE_OPENAI_BASE_URL must be https://host"},
        {closed_url, key + "\r\nX-Injected: 1", "The value of header Authorization holds a character"},
    };
    for (const auto& c : cases) {
        ScopedEnv host("QUORVANE_OPENAI_BASE_URL", c.base_url);
        const auto answer = command_table().dispatch(context, "ai_chat", chat_args("openai", c.api_key));
        ASSERT_FALSE(answer) << c.base_url;
        EXPECT_FALSE(answer.error().message.empty());
        EXPECT_NE(answer.error().message.find(c.error_part), std::string::npos) << answer.error().message;
        // Looks for a word from the middle of the key, so quoting even part of it in a message
        // fails the test.
        EXPECT_EQ(answer.error().message.find("secret"), std::string::npos) << answer.error().message;
    }
}

TEST(AiChatTransport, UsableBaseUrlsReachTheServer) {
    FakeProvider provider;
    provider.answer("/v1/messages", Canned{200, kAnthropicOk});
    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
    const std::string port = std::to_string(provider.port());
    // Plain http to this computer never goes through a proxy.
    ScopedEnv proxy("http_proxy", "http://127.0.0.1:9");
    // The second URL ends in a slash; the path check below would see "//v1/messages" if the slash
    // were simply kept in front of the route.
    for (const std::string& url : {"http://127.0.0.1:" + port, "http://127.0.0.1:" + port + "/",
                                  "http://localhost:" + port}) {
        ScopedEnv host("QUORVANE_ANTHROPIC_BASE_URL", url);
        const auto answer = command_table().dispatch(context, "ai_chat", chat_args("anthropic", "sk-1"));
        ASSERT_TRUE(answer) << url << ": " << answer.error().message;
        EXPECT_EQ(provider.received().back().path, "/v1/messages") << url;
    }
}

// Generous: only "it came back at all" is asserted, on machines of any speed.
constexpr auto kReturnsWithin = std::chrono::seconds(20);

TEST_F(AiChatTest, AProviderThatNeverAnswersEndsTheChatWithATimeOutNamingItAndTheLimit) {
    // Shortens the limit so the test takes a fraction of a second per provider. It stays set for
    // both rounds.
    ScopedEnv limit("QUORVANE_AI_TIME_LIMIT_MS", "300");
    const std::pair<const char*, const char*> routes[] = {{"anthropic", "/v1/messages"},
                                                          {"openai", "/v1/chat/completions"}};
    const char* names[] = {"Anthropic", "OpenAI"};
    // The index ties two parallel lists together: routes holds the name used in the arguments,
    // names the spelling shown to the user.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto [name, path] = routes[i];
        provider.stall(path);
        const auto started = std::chrono::steady_clock::now();
        const auto result = chat(chat_args(name, "sk-1"));
        EXPECT_LT(std::chrono::steady_clock::now() - started, kReturnsWithin);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().message, std::string(names[i]) +
                                      " did not answer within 300 milliseconds. Try again, or pick a faster model "
                                      "in Settings → AI.");
        // The request went out whole; it was the answer that never came.
        EXPECT_EQ(provider.received().back().path, path);
        // A parsed model proves that the body had arrived, so the time ran out while waiting for
        // the answer. Failing to connect has a different message.
        EXPECT_EQ(Json::parse(provider.received().back().body)["model"], "m-1");
    }
}

TEST_F(AiChatTest, AReplyThatTakesAWhileButComesWithinTheLimitIsRead) {
    ScopedEnv limit("QUORVANE_AI_TIME_LIMIT_MS", "5000");
    provider.answer("/v1/messages", [](const Received&) {
        // The 400 milliseconds are well under the limit of 5000, so a slow machine has room to
        // spare before this would turn into a time-out.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return Canned{200, kAnthropicOk};
    });
    EXPECT_EQ(chat(chat_args("anthropic", "sk-1")), "fine");
}

TEST(AiChatTransport, AServerThatNeverCompletesTheSecureConnectionIsReportedAsNotReached) {
    testing::MutePeer peer;
    // An https address makes the client wait for a TLS handshake that the peer never finishes. No
    // request can go out before that, hence "could not reach" and not "did not answer".
    ScopedEnv host("QUORVANE_OPENAI_BASE_URL", "https://127.0.0.1:" + std::to_string(peer.port()));
    ScopedEnv limit("QUORVANE_AI_TIME_LIMIT_MS", "300");
    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
    const auto started = std::chrono::steady_clock::now();
    const auto answer = command_table().dispatch(context, "ai_chat", chat_args("openai", "sk-1"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, kReturnsWithin);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message,
              "Could not reach OpenAI within 300 milliseconds. Check the internet connection, then try again.");
}

TEST(AiTimeLimit, OnlyAPositiveWholeNumberOfMillisecondsReplacesTheUsualLimit) {
    using std::chrono::milliseconds;
    {
        // Removes the variable for this block, so a value set on the machine running the tests
        // cannot change the defaults checked here.
        ScopedEnv unset("QUORVANE_AI_TIME_LIMIT_MS", std::nullopt);
        EXPECT_EQ(ai_time_limit(kChatTimeLimit), std::chrono::minutes(5));
        EXPECT_EQ(ai_time_limit(kModelListTimeLimit), std::chrono::seconds(60));
    }
    {
        ScopedEnv set("QUORVANE_AI_TIME_LIMIT_MS", "1250");
        EXPECT_EQ(ai_time_limit(kChatTimeLimit), milliseconds(1250));
        EXPECT_EQ(ai_time_limit(kModelListTimeLimit), milliseconds(1250));
    }
    // Digits alone are accepted. The sign in "+300" and the blank in " 300" matter because common
    // number parsers let both pass, and the last value is too large for a 64-bit integer. Each of
    // them leaves the usual limit in force.
    for (const char* ignored : {"", "0", "-5", "+300", " 300", "300ms", "1.5", "abc", "99999999999999999999999"}) {
        ScopedEnv set("QUORVANE_AI_TIME_LIMIT_MS", ignored);
        EXPECT_EQ(ai_time_limit(kChatTimeLimit), kChatTimeLimit) << "[" << ignored << "]";
    }
}

TEST(AiTimeLimit, DurationsAreWordedInTheWholeUnitThatStatesThemExactly) {
    using std::chrono::milliseconds;
    // The largest unit that divides the duration evenly wins: 90000 is 90 whole seconds but one
    // and a half minutes, so it stays in seconds, and 1500 stays in milliseconds. Exactly one
    // second or minute is worded with "a".
    const std::pair<milliseconds, const char*> cases[] = {
        {milliseconds(1), "1 millisecond"},
        {milliseconds(300), "300 milliseconds"},
        {milliseconds(1500), "1500 milliseconds"},
        {milliseconds(1000), "a second"},
        {milliseconds(2000), "2 seconds"},
        {milliseconds(90000), "90 seconds"},
        {milliseconds(60000), "a minute"},
        {milliseconds(300000), "5 minutes"},
    };
    for (const auto& [duration, words] : cases) EXPECT_EQ(duration_words(duration), words) << duration.count();
}

// HTTPS with a certificate made for this test: refused until the user's
// usual CA variables point at it, and checked against the host name.
class AiChatTlsTest : public ::testing::Test {
protected:
    // Runs once for the suite, so the key pair is generated a single time and shared by its tests.
    static void SetUpTestSuite() {
        certs = std::make_unique<TempDir>();
        // The certificate gets a folder of its own, apart from the private key, because that
        // folder is later handed over whole as SSL_CERT_DIR.
        std::filesystem::create_directories(*certs / "ca");
        const auto made = testing::run_process(
            {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", (*certs / "key.pem").string(), "-out",
             (*certs / "ca" / "cert.pem").string()},
            {});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        // A hashed folder, the form SSL_CERT_DIR takes.
        const auto hashed = testing::run_process({"openssl", "rehash", (*certs / "ca").string()}, {});
        ASSERT_EQ(hashed.exit_code, 0) << hashed.err;
    }
    static void TearDownTestSuite() { certs.reset(); }

    void SetUp() override {
        // Stops the test here when the shared certificate is not there, before a server is built
        // from it.
        ASSERT_TRUE(std::filesystem::exists(*certs / "ca" / "cert.pem"));
        // A new server for each test means its list of received requests starts empty, which the
        // checks on that list depend on.
        server = std::make_unique<FakeProvider>(*certs / "ca" / "cert.pem", *certs / "key.pem");
        server->answer("/v1/chat/completions", Canned{200, kOpenAiOk});
    }

    // Takes the URL as an argument so a test can reach the same server under a different host
    // name.
    Result<std::string> chat_via(const std::string& base_url) {
        ScopedEnv host("QUORVANE_OPENAI_BASE_URL", base_url);
        auto answer = command_table().dispatch(context, "ai_chat", chat_args("openai", "sk-tls"));
        if (!answer) return fail(answer.error());
        return Json::parse(answer->text).get<std::string>();
    }

    static inline std::unique_ptr<TempDir> certs;
    // The order of these members matters: they are initialized from top to bottom, the state from
    // the folder's path and the context from the state.
    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
    std::unique_ptr<FakeProvider> server;
};

TEST_F(AiChatTlsTest, AnUntrustedCertificateIsRefusedAndTheKeyNeverSent) {
    // Both variables are cleared, so a CA setting of the machine running the tests cannot
    // influence the result.
    ScopedEnv no_file("SSL_CERT_FILE", std::nullopt);
    ScopedEnv no_dir("SSL_CERT_DIR", std::nullopt);
    const auto result = chat_via(server->base_url());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("SSL certificate problem"), std::string::npos) << result.error().message;
    // The handshake fails before any HTTP is sent, so the server has no request, and with it no
    // key, to show.
    EXPECT_TRUE(server->received().empty());
}

TEST_F(AiChatTlsTest, TheUsersCaVariablesMakeItTrusted) {
    struct Case {
        std::optional<std::string> file;
        std::optional<std::string> dir;
    };
    // Each row sets one variable and removes the other, which shows that either is enough by
    // itself.
    const Case cases[] = {
        {(*certs / "ca" / "cert.pem").string(), std::nullopt},
        {std::nullopt, (*certs / "ca").string()},
    };
    for (const auto& c : cases) {
        ScopedEnv file("SSL_CERT_FILE", c.file);
        ScopedEnv folder("SSL_CERT_DIR", c.dir);
        EXPECT_EQ(chat_via(server->base_url()), "fine") << c.file.value_or("") << c.dir.value_or("");
    }
    EXPECT_EQ(server->received().size(), 2u);
}

TEST_F(AiChatTlsTest, ATrustedCertificateForAnotherHostNameIsRefused) {
    ScopedEnv file("SSL_CERT_FILE", (*certs / "ca" / "cert.pem").string());
    const auto result = chat_via("https://localhost:" + std::to_string(server->port()));
    ASSERT_FALSE(result);
    // This wording tells a name mismatch from the refusal of an untrusted certificate, which would
    // also make the call fail.
    EXPECT_NE(result.error().message.find("subject name"), std::string::npos) << result.error().message;
    EXPECT_TRUE(server->received().empty());
}

}  // namespace
}  // namespace quorvane
