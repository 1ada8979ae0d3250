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

}  // namespace quorvane
