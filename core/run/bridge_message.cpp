#include "run/bridge_message.hpp"

#include <optional>

#include "base/json_read.hpp"
#include "base/utf8.hpp"

namespace quorvane {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape starting at text[i], or -1 when there is none.
int escaped_unit(std::string_view text, std::size_t i) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int digit = hex_value(text[k]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A page string may hold half of a surrogate pair (text cut inside an emoji);
// JSON.stringify writes it as a lone "\uD83D" escape, which the reader
// refuses. Each lone half becomes "\uFFFD", as the page's own TextEncoder
// would make it. A backslash only ever starts an escape (outside a string it
// is an error either way), so escapes are read pairwise without tracking
// strings. Nullopt when nothing needs mending: the text is then read as is.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
    std::optional<std::string> mended;
    std::size_t copied = 0;  // text before this is in `mended` already
    for (std::size_t i = text.find('\\'); i != std::string_view::npos && i < text.size(); i = text.find('\\', i)) {
        const int unit = escaped_unit(text, i);
        if (unit < 0) {
            i += 2;  // any other escape, "\\" included, is two characters
            continue;
        }
        if (is_high(unit) && is_low(escaped_unit(text, i + 6))) {
            i += 12;
            continue;
        }
        if (!is_high(unit) && !is_low(unit)) {
            i += 6;
            continue;
        }
        if (!mended) mended.emplace().reserve(text.size());
        mended->append(text.substr(copied, i - copied)).append("\\uFFFD");
        i += 6;
        copied = i;
    }
    if (mended) mended->append(text.substr(copied));
    return mended;
}

}  // namespace

Result<BridgeMessage> read_bridge_message(std::string_view text) {
    // Bytes that are not UTF-8 are read as U+FFFD too, rather than refusing the message.
    std::optional<std::string> lossy;
    if (!is_valid_utf8(text)) text = lossy.emplace(utf8_lossy(text));
    const std::optional<std::string> mended = without_lone_surrogates(text);
    if (mended) text = *mended;
    auto message = read_json(text);
    if (!message) return fail(std::string(kMalformedMessage) + ": " + message.error().message);
    if (!message->is_object()) return fail(kMalformedMessage);
    if (const auto action = message->find("window"); action != message->end() && action->is_string()) {
        return WindowAction{action->get<std::string>()};
    }
    const auto name = message->find("command");
    if (name == message->end() || !name->is_string()) return fail(kMalformedMessage);
    CommandCall call{name->get<std::string>(), Json::object()};
    // Moved, never copied: the arguments are the largest part of a message.
    if (const auto args = message->find("args"); args != message->end()) call.args = std::move(*args);
    return call;
}

std::string bridge_error_reply(const Error& error) {
    // dump_json, not a hand-built text: a message may carry bytes that are not UTF-8.
    Json reply = Json::object();
    reply["message"] = error.message;
    reply["kind"] = std::string(kind_name(error.kind));
    if (const std::string code = system_text_code(error); !code.empty()) reply["system"] = code;
    return dump_json(reply);
}

}  // namespace quorvane
