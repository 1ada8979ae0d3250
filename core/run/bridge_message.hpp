#pragma once
// One message from the page over the command bridge, read from its JSON
// text: a window action ({"window": "startDrag"}) or a command call
// ({"command": "read_file", "args": {...}}). Knows nothing of GTK, so the
// tests and the fuzz targets read messages exactly as the desktop host does.
#include <string>
#include <string_view>
#include <variant>

#include "base/json.hpp"
#include "base/result.hpp"

namespace quorvane {

struct WindowAction {
    std::string action;
};

struct CommandCall {
    std::string name;
    Json args;  // {} when the message carries none; not yet checked against the table
};

using BridgeMessage = std::variant<WindowAction, CommandCall>;

inline constexpr const char* kMalformedMessage = "Malformed message to the bridge";

// The message, or kMalformedMessage (with the reader's description when the
// text is not JSON). Never throws, never quotes the text. Text the page can
// hold but JSON cannot (half of a surrogate pair, escaped or not; bytes that
// are not UTF-8) is read as U+FFFD instead of refusing the message.
Result<BridgeMessage> read_bridge_message(std::string_view text);

// The text a failed command's promise is rejected with:
// {"message":"<the error's message>","kind":"<kind_name>"} and, when the message is the
// system's own text, "system":"<errno name>"; the bridge
// script reads back into an object. Refusals made before a command runs (a
// malformed message, a call the table refuses) travel as their bare text.
std::string bridge_error_reply(const Error& error);

}  // namespace quorvane
