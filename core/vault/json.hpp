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
