#pragma once
// What the chat and the model list share about talking to a provider: the
// key test and provider choice, where each provider's API lives, the
// headers that carry the key, how long a request may take, and how a reply
// turns into JSON or an error.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ai/http_client.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace quorvane {

enum class Provider { Anthropic, OpenAi };

// What a request waits for; it picks the words of a time-out.
enum class Awaiting { Reply, ModelList };

// A long ordinary reply comes well within this; a stalled one never does.
inline constexpr std::chrono::milliseconds kChatTimeLimit = std::chrono::minutes(5);
inline constexpr std::chrono::milliseconds kModelListTimeLimit = std::chrono::minutes(1);

// A reply body is read up to this many bytes (counted as they arrive); a
// longer one fails in words. Far more than 4096 tokens of text, and little
// enough that the page never holds up the window taking it in.
inline constexpr std::size_t kMaxReplyBytes = 8u * 1024 * 1024;

inline constexpr const char* kChatStopped = "The question was stopped before its answer came.";
inline constexpr const char* kApiKeyRequired = "API key is required";
inline constexpr const char* kUnknownProvider = "Unknown AI provider";

// The key test first (a key of only white space fails whatever the
// provider), then the provider by its exact name.
Result<Provider> choose_provider(std::string_view provider, std::string_view api_key);

// True when `text` holds nothing but Unicode white space.
bool is_blank(std::string_view text);

// `error` with the key masked (see mask_key), as sent and with the white
// space around it removed, as a server reads a header.
std::string without_key(std::string_view error, std::string_view api_key);

// The provider's API host as "scheme://host[:port]" with no trailing slash:
// the public host, unless QUORVANE_ANTHROPIC_BASE_URL or
// QUORVANE_OPENAI_BASE_URL names another for this run. Such an address must
// be https, or http to this computer only, so a key never crosses a network
// in clear; anything else fails the call before a request is made.
Result<std::string> api_base_url(Provider provider);

// `usual`, unless QUORVANE_AI_TIME_LIMIT_MS holds a positive whole number of
// milliseconds for this run (tests use it to wait less); anything else in it
// is ignored.
std::chrono::milliseconds ai_time_limit(std::chrono::milliseconds usual);

// The name the user knows the provider by: "Anthropic", "OpenAI".
const char* provider_name(Provider provider);

// The headers that authenticate with `api_key` (sent exactly as given) and
// pick the API version.
std::vector<HttpHeader> provider_headers(Provider provider, const std::string& api_key);

// Sends `request` to `provider` and reads the reply as text by its charset.
// A status outside 200-299 fails with the `error.message` of an API error
// body, else with the body text as received; a success body that is not JSON
// fails with the JSON reader's description. A limit running out fails with a
// sentence naming the provider, what it did not do and the limit's length;
// a body past its bound with one naming the provider and the bound; a
// request stopped through its signal with kChatStopped.
Result<Json> exchange(HttpClient& client, const HttpRequest& request, Provider provider, Awaiting awaiting);

}  // namespace quorvane
