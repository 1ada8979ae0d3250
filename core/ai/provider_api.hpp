#pragma once
// What the chat and the model list share about talking to a provider: the
// key test and provider choice, where each provider's API lives, the
// headers that carry the key, and how a reply turns into JSON or an error.
#include <string>
#include <string_view>
#include <vector>

#include "ai/http_client.hpp"
#include "vault/json.hpp"
#include "vault/result.hpp"

namespace quorvane {

enum class Provider { Anthropic, OpenAi };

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

// The headers that authenticate with `api_key` (sent exactly as given) and
// pick the API version.
std::vector<HttpHeader> provider_headers(Provider provider, const std::string& api_key);

// Sends `request` and reads the reply as text by its charset. A status
// outside 200-299 fails with the `error.message` of an API error body, else
// with the body text as received; a success body that is not JSON fails with
// the JSON reader's description.
Result<Json> exchange(HttpClient& client, const HttpRequest& request);

}  // namespace quorvane
