#pragma once
// One JSON type for the whole native side. Insertion-ordered, because the
// page receives objects (TreeNode above all) with their keys in a fixed order.
#include <nlohmann/json.hpp>
#include <string>

namespace quorvane {

using Json = nlohmann::ordered_json;

// Serialises on one line; invalid UTF-8 in strings becomes U+FFFD instead
// of throwing.
inline std::string dump_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quorvane

namespace quorvane {

// A serialised JSON answer. Large answers (the tree of a big vault, a long
// note) are written straight to text instead of through a JSON document.
struct JsonText {
    std::string text;
    bool operator==(const JsonText&) const = default;
};

inline JsonText json_text(const Json& value) { return {dump_json(value)}; }

// Appends `value` as a JSON string literal, escaped exactly as dump_json
// escapes it. `value` must be valid UTF-8.
void append_json_string(std::string& out, std::string_view value);

}  // namespace quorvane
