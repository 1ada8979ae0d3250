#include "ai/model_catalogue.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "ai/provider_api.hpp"
#include "ai/records.hpp"
#include "base/utf8.hpp"

namespace quorvane {

namespace {

constexpr const char* kListDoesNotEnd = "The provider's model list does not end: a page pointed back to an earlier one";

struct ModelEntry {
    std::string id;
    std::optional<std::string> display_name;
};

struct ModelsPage {
    std::vector<ModelEntry> entries;
    bool has_more = false;
    std::optional<std::string> last_id;
};

Result<ModelsPage> read_page(const Json& body) {
    using namespace records;
    if (auto ok = expect_object(body, ""); !ok) return fail(ok.error());
    ModelsPage page;
    auto data = optional_list(body, "data", "");
    if (!data) return fail(data.error());
    if (*data) {
        for (std::size_t i = 0; i < (*data)->size(); ++i) {
            const Json& entry = (**data)[i];
            const std::string where = element_path("data", i);
            if (auto ok = expect_object(entry, where); !ok) return fail(ok.error());
            auto id = required_text(entry, "id", where);
            if (!id) return fail(id.error());
            auto display_name = optional_text(entry, "display_name", where);
            if (!display_name) return fail(display_name.error());
            page.entries.push_back({std::move(*id), std::move(*display_name)});
        }
    }
    auto has_more = optional_flag(body, "has_more", "");
    if (!has_more) return fail(has_more.error());
    page.has_more = has_more->value_or(false);
    auto last_id = optional_text(body, "last_id", "");
    if (!last_id) return fail(last_id.error());
    page.last_id = std::move(*last_id);
    return page;
}

// application/x-www-form-urlencoded, as a query value.
std::string form_encoded(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                           c == '-' || c == '.' || c == '_';
        if (plain) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

HttpRequest models_request(Provider provider, const std::string& base_url, const std::string& api_key) {
    HttpRequest request;
    request.url = base_url + "/v1/models";
    // Per page: each request of a paged listing gets the whole limit.
    request.time_limit = ai_time_limit(kModelListTimeLimit);
    request.max_body_bytes = kMaxReplyBytes;
    request.headers = provider_headers(provider, api_key);
    return request;
}

Result<std::vector<AiModelOption>> openai_models(HttpClient& client, const std::string& base_url,
                                                 const std::string& api_key) {
    const auto body = exchange(client, models_request(Provider::OpenAi, base_url, api_key), Provider::OpenAi,
                               Awaiting::ModelList);
    if (!body) return fail(body.error());
    auto page = read_page(*body);
    if (!page) return fail(page.error());
    std::vector<AiModelOption> models;
    for (auto& entry : page->entries) {
        if (is_openai_chat_model(entry.id)) models.push_back({entry.id, entry.id});
    }
    // std::string compares bytes as unsigned, and a leading part sorts first
    // ascending, so last here.
    std::ranges::stable_sort(models, [](const auto& a, const auto& b) { return a.id > b.id; });
    return models;
}

Result<std::vector<AiModelOption>> anthropic_models(HttpClient& client, const std::string& base_url,
                                                    const std::string& api_key) {
    std::vector<AiModelOption> models;
    std::optional<std::string> cursor;
    std::set<std::string> used_cursors;
    for (;;) {
        HttpRequest request = models_request(Provider::Anthropic, base_url, api_key);
        request.url += "?limit=100";
        if (cursor) request.url += "&after_id=" + form_encoded(*cursor);
        const auto body = exchange(client, request, Provider::Anthropic, Awaiting::ModelList);
        if (!body) return fail(body.error());
        auto page = read_page(*body);
        if (!page) return fail(page.error());
        for (auto& entry : page->entries) {
            const bool named = entry.display_name && !is_blank(*entry.display_name);
            std::string label = named ? std::move(*entry.display_name) : entry.id;
            models.push_back({std::move(entry.id), std::move(label)});
        }
        if (!page->has_more || !page->last_id) return models;
        // A server that ignores the cursor would have this loop run forever.
        if (!used_cursors.insert(*page->last_id).second) return fail(kListDoesNotEnd);
        cursor = std::move(page->last_id);
    }
}

}  // namespace

bool is_openai_chat_model(std::string_view id) {
    static constexpr std::array<std::string_view, 13> kNotChat = {
        "dall-e", "whisper", "tts", "embedding", "moderation", "davinci", "babbage",
        "realtime", "transcribe", "audio", "search", "sora", "codex"};
    const std::string lower = unicode_lower(id);
    for (const auto word : kNotChat) {
        if (lower.find(word) != std::string::npos) return false;
    }
    if (id.starts_with("gpt-") || id.starts_with("chatgpt-")) return true;
    return id.size() >= 2 && id[0] == 'o' && id[1] >= '0' && id[1] <= '9';
}

Result<std::vector<AiModelOption>> list_ai_models(std::string_view provider, const std::string& api_key) {
    const auto chosen = choose_provider(provider, api_key);
    if (!chosen) return fail(chosen.error());
    const auto base_url = api_base_url(*chosen);
    if (!base_url) return fail(base_url.error());
    // One client for all pages of this call.
    auto client = HttpClient::create();
    if (!client) return fail(client.error());
    auto models = *chosen == Provider::Anthropic ? anthropic_models(*client, *base_url, api_key)
                                                 : openai_models(*client, *base_url, api_key);
    if (!models) return fail(models.error().kind, without_key(models.error().message, api_key));
    return models;
}

}  // namespace quorvane
