#pragma once
// The model list of the AI settings: which models the user's key can use.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace quorvane {

struct AiModelOption {
    std::string id;     // what `ai_chat` sends as the model
    std::string label;  // what the picker shows
    bool operator==(const AiModelOption&) const = default;
};

// OpenAI lists every model of the account; this keeps the chat ones by name.
// Excluded words are matched ignoring case, the prefixes "gpt-", "chatgpt-"
// and "o" + digit with case.
bool is_openai_chat_model(std::string_view id);

// Anthropic: every page, in the provider's order, labelled by display name.
// OpenAI: the chat models, labelled by id, by id from high to low.
// Any failing request fails the call; partial lists are never answered.
Result<std::vector<AiModelOption>> list_ai_models(std::string_view provider, const std::string& api_key);

}  // namespace quorvane
