#pragma once
// The chat: one finished conversation sent to Anthropic's Messages API or
// OpenAI's Chat Completions API in one request, the reply back as text.
#include <string>
#include <vector>

#include "base/result.hpp"

namespace quorvane {

class CancelSignal;

// One chat turn; only these two fields ever reach a provider.
struct ChatMessage {
    std::string role;     // "user" or "assistant", passed on unchecked
    std::string content;
};

struct ChatRequest {
    std::string provider;  // "anthropic" or "openai"
    std::string api_key;   // sent exactly as given
    std::string model;
    std::string system;    // sent even when empty
    std::vector<ChatMessage> messages;  // oldest first
    // Set from elsewhere (the page's Stop), it ends the call at once with
    // kChatStopped; a signal set before the call keeps it from connecting.
    CancelSignal* cancel = nullptr;
};

// The reply text (possibly empty), or the error text the page shows.
Result<std::string> ai_chat(const ChatRequest& request);

}  // namespace quorvane
