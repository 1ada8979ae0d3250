#include "ai/provider_gateway.hpp"

#include "ai/provider_api.hpp"
#include "ai/records.hpp"

namespace quorvane {

namespace {

constexpr int kMaxTokens = 4096;

Json turns_json(const std::vector<ChatMessage>& messages) {
    // Starts as an array so that an empty conversation is sent as [] and not as null. The order of
    // the messages is kept.
    Json turns = Json::array();
    for (const auto& message : messages) turns.push_back({{"role", message.role}, {"content", message.content}});
    return turns;
}

HttpRequest chat_request(Provider provider, const std::string& base_url, const ChatRequest& chat) {
    HttpRequest request;
    request.method = HttpRequest::Method::Post;
    request.time_limit = ai_time_limit(kChatTimeLimit);
    request.max_body_bytes = kMaxReplyBytes;
    request.cancel = chat.cancel;
    request.headers = provider_headers(provider, chat.api_key);
    request.headers.push_back({"Content-Type", "application/json"});
    Json body;
    if (provider == Provider::Anthropic) {
        request.url = base_url + "/v1/messages";
        body = {{"model", chat.model}, {"max_tokens", kMaxTokens}, {"system", chat.system},
                {"messages", turns_json(chat.messages)}};
    } else {
        request.url = base_url + "/v1/chat/completions";
        Json turns = turns_json(chat.messages);
        turns.insert(turns.begin(), Json{{"role", "system"}, {"content", chat.system}});
        body = {{"model", chat.model}, {"max_tokens", kMaxTokens}, {"messages", std::move(turns)}};
    }
    request.body = dump_json(body);
    return request;
}

// The texts of all "text" blocks that carry one, joined with nothing
// between them. Every block is checked, used or not.
Result<std::string> anthropic_reply(const Json& body) {
    using namespace records;
    if (auto ok = expect_object(body, ""); !ok) return fail(ok.error());
    auto content = optional_list(body, "content", "");
    if (!content) return fail(content.error());
    std::string text;
    if (!*content) return text;
    for (std::size_t i = 0; i < (*content)->size(); ++i) {
        const Json& block = (**content)[i];
        const std::string where = element_path("content", i);
        if (auto ok = expect_object(block, where); !ok) return fail(ok.error());
        auto type = required_text(block, "type", where);
        if (!type) return fail(type.error());
        auto block_text = optional_text(block, "text", where);
        if (!block_text) return fail(block_text.error());
        // A block of another type may carry text too, but it adds nothing: "Hel", a block of
        // another type and "lo" give "Hello".
        if (*type == "text" && *block_text) text += **block_text;
    }
    return text;
}

// The first choice's message content; empty when any step of that is
// missing. Later choices are checked but not used.
Result<std::string> openai_reply(const Json& body) {
    using namespace records;
    if (auto ok = expect_object(body, ""); !ok) return fail(ok.error());
    auto choices = optional_list(body, "choices", "");
    if (!choices) return fail(choices.error());
    std::string text;
    if (!*choices) return text;
    for (std::size_t i = 0; i < (*choices)->size(); ++i) {
        const Json& choice = (**choices)[i];
        const std::string where = element_path("choices", i);
        if (auto ok = expect_object(choice, where); !ok) return fail(ok.error());
        auto message = optional_object(choice, "message", where);
        if (!message) return fail(message.error());
        if (!*message) continue;
        auto content = optional_text(**message, "content", field_path(where, "message"));
        if (!content) return fail(content.error());
        // With a null content in choice 0 and "Hi" in choice 1 the result is empty; there is no
        // falling back to a later choice.
        if (i == 0 && *content) text = std::move(**content);
    }
    return text;
}

}  // namespace

Result<std::string> ai_chat(const ChatRequest& chat) {
    const auto provider = choose_provider(chat.provider, chat.api_key);
    if (!provider) return fail(provider.error());
    const auto base_url = api_base_url(*provider);
    if (!base_url) return fail(base_url.error());
    auto client = HttpClient::create();
    if (!client) return fail(client.error());
    const auto body = exchange(*client, chat_request(*provider, *base_url, chat), *provider, Awaiting::Reply);
    // Failures from the exchange and from reading the reply go through without_key, together with
    // the key, before they leave. The kind is kept, so callers can still decide on it.
    if (!body) return fail(body.error().kind, without_key(body.error().message, chat.api_key));
    auto reply = *provider == Provider::Anthropic ? anthropic_reply(*body) : openai_reply(*body);
    if (!reply) return fail(reply.error().kind, without_key(reply.error().message, chat.api_key));
    return reply;
}

}  // namespace quorvane
