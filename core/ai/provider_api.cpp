#include "ai/provider_api.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "ai/charset.hpp"
#include "ai/key_mask.hpp"
#include "base/json_read.hpp"

namespace quorvane {

namespace {

constexpr std::string_view kAnthropicHost = "https://api.anthropic.com";
constexpr std::string_view kOpenAiHost = "https://api.openai.com";
constexpr const char* kAnthropicVersion = "2023-06-01";

// Decodes the code point at text[i] of valid UTF-8 and advances i.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (i + length > text.size()) length = 1;  // cut short: counts as not blank
    char32_t cp = length == 1 ? b0 : b0 & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
    i += length;
    return cp;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (!host.starts_with("127.")) return false;
    return host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Checks "scheme://host[:port]" (one trailing slash allowed) and answers it
// without the slash.
std::optional<std::string> checked_base_url(std::string_view url) {
    if (url.ends_with('/')) url.remove_suffix(1);
    const std::string_view whole = url;
    bool secure;
    if (url.starts_with("https://")) {
        secure = true;
        url.remove_prefix(8);
    } else if (url.starts_with("http://")) {
        secure = false;
        url.remove_prefix(7);
    } else {
        return std::nullopt;
    }
    std::string_view host = url;
    std::string_view port;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
    } else if (const auto colon = host.find(':'); colon != std::string_view::npos) {
        port = host.substr(colon);
        host = host.substr(0, colon);
    }
    if (host.empty() || host.find_first_of("/?#@\\ \t\r\n%") != std::string_view::npos) return std::nullopt;
    if (!port.empty()) {
        port.remove_prefix(1);  // the ':'
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
    }
    if (!secure && !is_loopback_host(host)) return std::nullopt;
    return std::string(whole);
}

// The API error body's message: an object whose `error` object carries a
// text `message`.
std::optional<std::string> api_error_message(const std::string& text) {
    const auto read = read_json(text);
    if (!read || !read->is_object()) return std::nullopt;
    const Json& body = *read;
    const auto error = body.find("error");
    if (error == body.end() || !error->is_object()) return std::nullopt;
    const auto message = error->find("message");
    if (message == error->end() || !message->is_string()) return std::nullopt;
    return message->get<std::string>();
}

std::string time_out_text(const HttpFailure& failure, Provider provider, Awaiting awaiting) {
    const std::string name = provider_name(provider);
    const std::string within = " within " + duration_words(failure.waited) + ".";
    if (failure.kind == HttpFailure::Kind::NotReached) {
        return "Could not reach " + name + within + " Check the internet connection, then try again.";
    }
    if (awaiting == Awaiting::ModelList) return name + " did not list its models" + within + " Try again in a moment.";
    return name + " did not answer" + within + " Try again, or pick a faster model in Settings → AI.";
}

std::string too_large_text(Provider provider, Awaiting awaiting) {
    const std::string name = provider_name(provider);
    const std::string bound = std::to_string(kMaxReplyBytes / (1024 * 1024)) + " MB";
    if (awaiting == Awaiting::ModelList) {
        return "The list of models from " + name + " is larger than " + bound + "; it was cut off there and not read. Try again in a moment.";
    }
    return "The answer from " + name + " is larger than " + bound + "; it was cut off there and not shown. Ask for a shorter answer.";
}

}  // namespace

bool is_blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!is_white_space(next_code_point(text, i))) return false;
    }
    return true;
}

std::string without_key(std::string_view error, std::string_view api_key) {
    std::size_t begin = api_key.size(), end = 0;
    for (std::size_t i = 0; i < api_key.size();) {
        const std::size_t at = i;
        if (!is_white_space(next_code_point(api_key, i))) {
            begin = std::min(begin, at);
            end = i;
        }
    }
    if (begin >= end) return std::string(error);
    // The trimmed key lies inside the key as sent, so masking it masks both.
    return mask_key(error, api_key.substr(begin, end - begin));
}

Result<Provider> choose_provider(std::string_view provider, std::string_view api_key) {
    if (is_blank(api_key)) return fail(kApiKeyRequired);
    if (provider == "anthropic") return Provider::Anthropic;
    if (provider == "openai") return Provider::OpenAi;
    return fail(kUnknownProvider);
}

Result<std::string> api_base_url(Provider provider) {
    const bool anthropic = provider == Provider::Anthropic;
    const char* variable = anthropic ? "QUORVANE_ANTHROPIC_BASE_URL" : "QUORVANE_OPENAI_BASE_URL";
    const char* value = std::getenv(variable);
    if (!value || !*value) return std::string(anthropic ? kAnthropicHost : kOpenAiHost);
    if (auto url = checked_base_url(value)) return *url;
    return fail(std::string(variable) +
                " must be https://host or https://host:port (http:// only for this computer), with no path");
}

std::chrono::milliseconds ai_time_limit(std::chrono::milliseconds usual) {
    const char* value = std::getenv("QUORVANE_AI_TIME_LIMIT_MS");
    if (!value) return usual;
    const std::string_view text = value;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return usual;
    std::chrono::milliseconds::rep ms = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (error != std::errc() || end != text.data() + text.size() || ms <= 0) return usual;
    return std::chrono::milliseconds(ms);
}

const char* provider_name(Provider provider) { return provider == Provider::Anthropic ? "Anthropic" : "OpenAI"; }

std::vector<HttpHeader> provider_headers(Provider provider, const std::string& api_key) {
    if (provider == Provider::Anthropic) return {{"x-api-key", api_key}, {"anthropic-version", kAnthropicVersion}};
    return {{"Authorization", "Bearer " + api_key}};
}

Result<Json> exchange(HttpClient& client, const HttpRequest& request, Provider provider, Awaiting awaiting) {
    auto response = client.send(request);
    if (!response) {
        switch (response.error().kind) {
            case HttpFailure::Kind::Other: return fail(response.error().message);
            case HttpFailure::Kind::Cancelled: return fail(kChatStopped);
            case HttpFailure::Kind::TooLarge: return fail(ErrorKind::TooLarge, too_large_text(provider, awaiting));
            case HttpFailure::Kind::NotReached:
            case HttpFailure::Kind::NoAnswer: break;
        }
        return fail(time_out_text(response.error(), provider, awaiting));
    }
    std::string text = decode_text(response->body, response->content_type);
    if (response->status < 200 || response->status > 299) {
        if (auto message = api_error_message(text)) return fail(std::move(*message));
        return fail(std::move(text));
    }
    return read_json(text);
}

}  // namespace quorvane
