/*
 * Checks and extracts single fields of parsed JSON, answering with the value or with an error that
 * names the place and the type found. The optional readers share one lookup that treats null like
 * a missing key, and then test the type. The list and object readers answer with pointers into the
 * document, the text and flag readers with copies.
 */
#include "ai/records.hpp"

namespace quorvane::records {

namespace {

// A number at choices[0].message gives "invalid type at choices[0].message: expected an object,
// found number".
std::string invalid_type(std::string_view path, const char* expected, const Json& found) {
    return "invalid type at " + (path.empty() ? std::string("the top level") : std::string(path)) + ": expected " +
           expected + ", found " + found.type_name();
}

// The value under `key`, or null when absent or null.
const Json* present(const Json& object, std::string_view key) {
    // On a value that is not an object, find gives end(), so the key would simply look absent;
    // call expect_object first to have that reported.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    // Stays valid only as long as the object lives and is not changed.
    return &*it;
}

}  // namespace

std::string element_path(std::string_view list_path, std::size_t index) {
    return std::string(list_path) + "[" + std::to_string(index) + "]";
}

std::string field_path(std::string_view where, std::string_view key) {
    return where.empty() ? std::string(key) : std::string(where) + "." + std::string(key);
}

Status expect_object(const Json& value, std::string_view where) {
    if (!value.is_object()) return fail(invalid_type(where, "an object", value));
    return {};
}

Result<const Json*> optional_list(const Json& object, std::string_view key, std::string_view where) {
    const Json* value = present(object, key);
    if (value && !value->is_array()) return fail(invalid_type(field_path(where, key), "a list", *value));
    return value;
}

Result<const Json*> optional_object(const Json& object, std::string_view key, std::string_view where) {
    const Json* value = present(object, key);
    if (value && !value->is_object()) return fail(invalid_type(field_path(where, key), "an object", *value));
    return value;
}

Result<std::optional<std::string>> optional_text(const Json& object, std::string_view key, std::string_view where) {
    const Json* value = present(object, key);
    if (!value) return std::optional<std::string>{};
    if (!value->is_string()) return fail(invalid_type(field_path(where, key), "a string", *value));
    return value->get<std::string>();
}

Result<std::string> required_text(const Json& object, std::string_view key, std::string_view where) {
    const auto it = object.find(key);
    // The shared lookup is not used here, since null must not pass for absent: a null "type" is
    // reported as a wrong type, a lacking one as missing.
    if (it == object.end()) return fail("missing field " + field_path(where, key));
    if (!it->is_string()) return fail(invalid_type(field_path(where, key), "a string", *it));
    return it->get<std::string>();
}

Result<std::optional<bool>> optional_flag(const Json& object, std::string_view key, std::string_view where) {
    const Json* value = present(object, key);
    if (!value) return std::optional<bool>{};
    if (!value->is_boolean()) return fail(invalid_type(field_path(where, key), "a boolean", *value));
    return value->get<bool>();
}

}  // namespace quorvane::records
