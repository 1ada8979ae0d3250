// A chat stopped by the page, and replies too large to take in: against
// providers on loopback, what the provider sees and what the chat answers.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "ai/provider_api.hpp"
#include "fake_provider.hpp"
#include "provider_commands.hpp"
#include "run/command_table.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::Canned;
using testing::FakeProvider;
using testing::MutePeer;
using testing::RawHttpCapture;
using testing::ScopedEnv;
using testing::TempDir;

// Only "it happened at all" is waited for, on machines of any speed; the
// chat's own time limit is far longer, so a chat that ends here was stopped.
constexpr auto kHappensWithin = std::chrono::seconds(20);

Json chat_args(const std::string& provider, const std::string& request_id = "") {
    Json args = {{"provider", provider}, {"apiKey", "sk-1"}, {"model", "m-1"}, {"system", "Be brief."},
                 {"messages", Json::array({{{"role", "user"}, {"content", "Hi"}}})}};
    if (!request_id.empty()) args["requestId"] = request_id;
    return args;
}

class AiChatStopTest : public ::testing::Test {
protected:
    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
    MutePeer peer;  // takes the request and never answers
    ScopedEnv host{"QUORVANE_OPENAI_BASE_URL", "http://127.0.0.1:" + std::to_string(peer.port())};
    ScopedEnv limit{"QUORVANE_AI_TIME_LIMIT_MS", "600000"};

    std::future<CommandResult> chat_in_background(const std::string& request_id) {
        return std::async(std::launch::async, [this, request_id] {
            return command_table().dispatch(context, "ai_chat", chat_args("openai", request_id));
        });
    }

    void stop(const std::string& request_id) {
        const auto answer = command_table().dispatch(context, "cancel_ai_chat", {{"requestId", request_id}});
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(answer->text, "null");
    }
};

TEST_F(AiChatStopTest, AStopEndsTheRequestWaitingOnTheProviderAndClosesItsConnection) {
    auto chat = chat_in_background("q1");
    const auto until = std::chrono::steady_clock::now() + kHappensWithin;
    while (peer.accepted() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(peer.accepted(), 1u);
    // Another chat's stop leaves this one waiting.
    stop("another");
    EXPECT_EQ(chat.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    stop("q1");
    ASSERT_EQ(chat.wait_for(kHappensWithin), std::future_status::ready);
    const auto answer = chat.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, kChatStopped);
    EXPECT_TRUE(peer.wait_all_closed(kHappensWithin));
}

TEST_F(AiChatStopTest, AStopThatComesBeforeItsChatKeepsItFromConnecting) {
    stop("q2");
    auto chat = chat_in_background("q2");
    ASSERT_EQ(chat.wait_for(kHappensWithin), std::future_status::ready);
    const auto answer = chat.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, kChatStopped);
    EXPECT_EQ(peer.accepted(), 0u);
    // The stop was used up: the next chat of that id goes out.
    auto again = chat_in_background("q2");
    const auto until = std::chrono::steady_clock::now() + kHappensWithin;
    while (peer.accepted() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(peer.accepted(), 1u);
    stop("q2");
    ASSERT_EQ(again.wait_for(kHappensWithin), std::future_status::ready);
}

// Replies are read up to 8 MB, counted as they come; the words name the provider.
class AiReplySizeTest : public testing::ProviderCommandsTest {};

// An OpenAI reply body of exactly `size` bytes.
std::string openai_body(std::size_t size) {
    const std::string head = R"({"choices":[{"message":{"content":")", tail = R"("}}]})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

std::string anthropic_body(std::size_t size) {
    const std::string head = R"({"content":[{"type":"text","text":")", tail = R"("}]})";
    return head + std::string(size - head.size() - tail.size(), 'y') + tail;
}

TEST_F(AiReplySizeTest, RepliesUpToTheBoundAreReadAndLongerOnesFailInWordsNamingTheProvider) {
    constexpr std::size_t kMb = 1024 * 1024;
    const std::string openai_too_large =
        "The answer from OpenAI is larger than 8 MB; it was cut off there and not shown. Ask for a shorter answer.";
    struct Case {
        const char* what;
        const char* provider;
        std::size_t size;
        bool chunked;
        std::string error;  // empty: the reply is read whole
    };
    const Case cases[] = {
        {"exactly 8 MB, declared", "openai", kMaxReplyBytes, false, ""},
        {"exactly 8 MB, in pieces", "openai", kMaxReplyBytes, true, ""},
        {"8 MB and a byte, declared", "openai", kMaxReplyBytes + 1, false, openai_too_large},
        {"8 MB and a byte, in pieces", "openai", kMaxReplyBytes + 1, true, openai_too_large},
        {"20 MB in pieces", "openai", 20 * kMb, true, openai_too_large},
        {"20 MB from Anthropic", "anthropic", 20 * kMb, true,
         "The answer from Anthropic is larger than 8 MB; it was cut off there and not shown. Ask for a shorter answer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool openai = std::string(c.provider) == "openai";
        const std::string body = openai ? openai_body(c.size) : anthropic_body(c.size);
        ASSERT_EQ(body.size(), c.size);
        provider.answer(openai ? "/v1/chat/completions" : "/v1/messages", Canned{200, body, "application/json", c.chunked});
        const auto answer = command_table().dispatch(context, "ai_chat", chat_args(c.provider));
        if (c.error.empty()) {
            ASSERT_TRUE(answer) << answer.error().message;
            EXPECT_EQ(Json::parse(answer->text), Json::parse(body)["choices"][0]["message"]["content"]);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().message, c.error);
            EXPECT_EQ(answer.error().kind, ErrorKind::TooLarge);
        }
    }
}

TEST(AiReplySize, ALargerDeclaredLengthFailsAsSoonAsTheHeadersAreIn) {
    // 20 MB declared, a few bytes sent, then the connection closes: read on,
    // this would be a broken transfer; refused on its headers, it is too large.
    RawHttpCapture server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 20971520\r\n\r\n{\"choices\"");
    ScopedEnv host("QUORVANE_OPENAI_BASE_URL", server.base_url());
    TempDir dir;
    VaultState state{dir.path()};
    CommandContext context{state, {}};
    const auto answer = command_table().dispatch(context, "ai_chat", chat_args("openai"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message,
              "The answer from OpenAI is larger than 8 MB; it was cut off there and not shown. Ask for a shorter answer.");
}

}  // namespace
}  // namespace quorvane
