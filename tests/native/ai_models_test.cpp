// list_ai_models against a provider played on loopback, and the naming rule
// that picks OpenAI's chat models.
#include <gtest/gtest.h>

#include <chrono>

#include "ai/model_catalogue.hpp"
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

TEST(OpenAiChatModelRule, DecidesByExcludedWordsIgnoringCaseAndPrefixesWithCase) {
    struct Case {
        const char* id;
        bool chat;
    };
    const Case cases[] = {
        {"gpt-4o", true},
        {"gpt-4o-mini", true},
        {"chatgpt-4o-latest", true},
        {"o1", true},
        {"o3-mini", true},
        {"o4x", true},           // "o" + digit, whatever follows
        {"o", false},
        {"ox-1", false},
        {"omni", false},
        {"", false},
        {"GPT-4o", false},       // the prefix is case-sensitive
        {"ChatGPT-4o", false},
        {"O1", false},
        {"gpt4", false},
        {"text-gpt-4", false},
        {"gpt-4o-realtime-preview", false},
        {"gpt-4o-audio-preview", false},
        {"gpt-4o-search-preview", false},
        {"gpt-4o-transcribe", false},
        {"gpt-4o-mini-tts", false},
        {"gpt-4-REALTIME", false},  // exclusions ignore case either way
        {"gpt-Whisper", false},
        {"o1-EMBEDDING", false},
        {"gpt-image-sora", false},
        {"gpt-5-codex", false},
        {"gpt-3.5-davinci", false},
        {"o3-deep-research", false},  // "research" holds "search"
        {"dall-e-3", false},
        {"text-embedding-3-small", false},
        {"omni-moderation-latest", false},
        {"babbage-002", false},
        {"whisper-1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_openai_chat_model(c.id), c.chat) << c.id;
}

class ListModelsTest : public testing::ProviderCommandsTest {
protected:

    // The answer as JSON, or the error text.
    Result<Json> list(const std::string& name, const std::string& key) {
        auto answer = command_table().dispatch(context, "list_ai_models", {{"provider", name}, {"apiKey", key}});
        if (!answer) return fail(answer.error());
        return Json::parse(answer->text);
    }

    static Json options(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        Json out = Json::array();
        for (const auto& [id, label] : pairs) out.push_back({{"id", id}, {"label", label}});
        return out;
    }
};

TEST_F(ListModelsTest, KeyAndProviderAreTestedFirst) {
    EXPECT_EQ(list("off", " \t").error().message, "API key is required");
    EXPECT_EQ(list("openai", "").error().message, "API key is required");
    EXPECT_EQ(list("gemini", "k").error().message, "Unknown AI provider");
    EXPECT_TRUE(provider.received().empty());
}

TEST_F(ListModelsTest, OpenAiKeepsChatModelsSortedByIdFromHighToLowAsBytes) {
    provider.answer("/v1/models", Canned{200, R"({"object":"list","data":[
        {"id":"gpt-4o","object":"model","owned_by":"system","display_name":"ignored"},
        {"id":"chatgpt-4o-latest"},
        {"id":"whisper-1"},
        {"id":"gpt-4o-mini"},
        {"id":"o1"},
        {"id":"gpt-4.1"},
        {"id":"gpt-4o-realtime-preview"},
        {"id":"o3-mini"},
        {"id":"gpt-\u00e9"},
        {"id":"gpt-z"},
        {"id":"dall-e-3"}]})"});
    const auto models = list("openai", "sk-open key");
    ASSERT_TRUE(models) << models.error().message;
    EXPECT_EQ(*models, options({{"o3-mini", "o3-mini"},
                                {"o1", "o1"},
                                {"gpt-\u00e9", "gpt-\u00e9"},  // 0xC3 sorts above 'z'
                                {"gpt-z", "gpt-z"},
                                {"gpt-4o-mini", "gpt-4o-mini"},  // the longer id first
                                {"gpt-4o", "gpt-4o"},
                                {"gpt-4.1", "gpt-4.1"},
                                {"chatgpt-4o-latest", "chatgpt-4o-latest"}}));
    const auto received = provider.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/v1/models");
    EXPECT_TRUE(received[0].query.empty());
    EXPECT_EQ(received[0].header("authorization"), "Bearer sk-open key");
    EXPECT_EQ(received[0].header("x-api-key"), std::nullopt);
}

TEST_F(ListModelsTest, OpenAiWithoutDataListsNothing) {
    for (const std::string body : {R"({"object":"list"})", R"({"data":null})", R"({"data":[]})"}) {
        provider.answer("/v1/models", Canned{200, body});
        EXPECT_EQ(list("openai", "k"), Json::array()) << body;
    }
}

// Three pages; the cursor of each request is the last_id of the page before.
TEST_F(ListModelsTest, AnthropicPagesThroughEverythingInTheProvidersOrder) {
    const std::string awkward_id = "claude b&c=d+e f/\u00e9";
    provider.answer("/v1/models", [&](const Received& r) {
        const auto after = r.query_values("after_id");
        if (after.empty()) {
            return Canned{200, Json{{"data", Json::array({{{"id", "claude-z"}, {"display_name", "Claude Z"}},
                                                          {{"id", "claude-a"}, {"display_name", "   "}}})},
                                    {"has_more", true},
                                    {"first_id", "claude-z"},
                                    {"last_id", awkward_id}}
                                  .dump()};
        }
        if (after == std::vector<std::string>{awkward_id}) {
            return Canned{200, Json{{"data", Json::array({{{"id", "claude-m"}}, {{"id", "claude-n"}, {"display_name", nullptr}}})},
                                    {"has_more", true},
                                    {"last_id", "claude-n"}}
                                  .dump()};
        }
        if (after == std::vector<std::string>{"claude-n"}) {
            return Canned{200, R"({"data":[{"id":"claude-b","display_name":" Claude\tB "}],"has_more":false,"last_id":"x"})"};
        }
        return Canned{400, "unexpected cursor"};
    });
    const auto models = list("anthropic", "sk-ant key");
    ASSERT_TRUE(models) << models.error().message;
    EXPECT_EQ(*models, options({{"claude-z", "Claude Z"},
                                {"claude-a", "claude-a"},  // blank name: the id
                                {"claude-m", "claude-m"},
                                {"claude-n", "claude-n"},
                                {"claude-b", " Claude\tB "}}));  // used as given
    const auto received = provider.received();
    ASSERT_EQ(received.size(), 3u);
    for (const auto& r : received) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, "/v1/models");
        EXPECT_EQ(r.query_values("limit"), std::vector<std::string>{"100"});
        EXPECT_EQ(r.header("x-api-key"), "sk-ant key");
        EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
        EXPECT_EQ(r.header("authorization"), std::nullopt);
    }
    EXPECT_TRUE(received[0].query_values("after_id").empty());
}

TEST_F(ListModelsTest, AnthropicStopsWhenThereIsNoMoreOrNoCursor) {
    const std::string bodies[] = {
        R"({"data":[{"id":"claude-1"}],"has_more":true})",
        R"({"data":[{"id":"claude-1"}],"has_more":true,"last_id":null})",
        R"({"data":[{"id":"claude-1"}],"last_id":"claude-1"})",
        R"({"data":[{"id":"claude-1"}],"has_more":false,"last_id":"claude-1"})",
    };
    std::size_t requests = 0;
    for (const auto& body : bodies) {
        provider.answer("/v1/models", Canned{200, body});
        EXPECT_EQ(list("anthropic", "k"), options({{"claude-1", "claude-1"}})) << body;
        EXPECT_EQ(provider.received().size(), ++requests) << body;
    }
}

TEST_F(ListModelsTest, AFailingPageFailsTheWholeListing) {
    struct Case {
        Canned second_page;
        std::string error;
    };
    const Case cases[] = {
        {{529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"}, "Overloaded"},
        {{500, "upstream down", "text/plain"}, "upstream down"},
        {{200, R"({"data":[{"display_name":"No id"}]})"}, "missing field data[0].id"},
        {{200, R"({"data":[],"has_more":"yes"})"}, "invalid type at has_more: expected a boolean, found string"},
        {{200, "not json"}, "parse error at line 1, column 2"},
    };
    for (const auto& c : cases) {
        provider.answer("/v1/models", [&](const Received& r) {
            if (r.query_values("after_id").empty()) {
                return Canned{200, R"({"data":[{"id":"claude-1"}],"has_more":true,"last_id":"claude-1"})"};
            }
            return c.second_page;
        });
        const auto result = list("anthropic", "k");
        ASSERT_FALSE(result) << c.error;
        EXPECT_TRUE(result.error().message.starts_with(c.error)) << result.error().message;
    }
}

TEST_F(ListModelsTest, AServerThatIgnoresTheCursorFailsInsteadOfListingForever) {
    provider.answer("/v1/models", Canned{200, R"({"data":[{"id":"claude-1"}],"has_more":true,"last_id":"claude-1"})"});
    const auto result = list("anthropic", "k");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "The provider's model list does not end: a page pointed back to an earlier one");
    EXPECT_EQ(provider.received().size(), 2u);
}

TEST_F(ListModelsTest, AProviderThatNeverListsEndsTheCallWithATimeOutNamingItAndTheLimit) {
    ScopedEnv limit("QUORVANE_AI_TIME_LIMIT_MS", "300");
    provider.stall("/v1/models");
    for (const auto& [name, shown] : {std::pair{"anthropic", "Anthropic"}, {"openai", "OpenAI"}}) {
        const auto started = std::chrono::steady_clock::now();
        const auto result = list(name, "k");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().message,
                  std::string(shown) + " did not list its models within 300 milliseconds. Try again in a moment.");
    }
    EXPECT_EQ(provider.received().size(), 2u);
}

TEST_F(ListModelsTest, AKeyEchoedBackIsMaskedInTheErrorText) {
    provider.answer("/v1/models", Canned{401, R"({"error":{"message":"invalid x-api-key sk-ant-echo-99"}})"});
    EXPECT_EQ(list("anthropic", "sk-ant-echo-99").error().message, "invalid x-api-key [API key]");
}

TEST_F(ListModelsTest, OpenAiFailuresMapLikeTheChat) {
    struct Case {
        Canned reply;
        std::string error;
    };
    const Case cases[] = {
        {{401, R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})"},
         "Incorrect API key provided"},
        {{503, "", ""}, ""},
        {{200, R"({"data":[{"id":7}]})"}, "invalid type at data[0].id: expected a string, found number"},
        {{200, R"({"data":{"id":"gpt-4o"}})"}, "invalid type at data: expected a list, found object"},
    };
    for (const auto& c : cases) {
        provider.answer("/v1/models", c.reply);
        const auto result = list("openai", "k");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.error);
    }
}

}  // namespace
}  // namespace quorvane
