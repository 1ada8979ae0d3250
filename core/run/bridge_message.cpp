#include "run/bridge_message.hpp"

#include "base/json_read.hpp"

namespace quorvane {

Result<BridgeMessage> read_bridge_message(std::string_view text) {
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
