#pragma once
// Reading the records of provider replies out of parsed JSON. Keys that a
// record does not list are ignored; an optional key may be absent or null;
// the first mismatch fails the whole read with a description of where it is
// and what was found, as a typed JSON reader would report it.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace quorvane::records {

// `where` names the value for descriptions: "" for the top level, else a
// path such as "data[2]".
Status expect_object(const Json& value, std::string_view where);

// The elements of an optional list: null when absent or null.
Result<const Json*> optional_list(const Json& object, std::string_view key, std::string_view where);
// An optional nested object: null when absent or null.
Result<const Json*> optional_object(const Json& object, std::string_view key, std::string_view where);
Result<std::optional<std::string>> optional_text(const Json& object, std::string_view key, std::string_view where);
Result<std::string> required_text(const Json& object, std::string_view key, std::string_view where);
Result<std::optional<bool>> optional_flag(const Json& object, std::string_view key, std::string_view where);

// "data[2]" from "data" and 2.
std::string element_path(std::string_view list_path, std::size_t index);
// "data[2].id" from "data[2]" and "id"; just the key at the top level.
std::string field_path(std::string_view where, std::string_view key);

}  // namespace quorvane::records
