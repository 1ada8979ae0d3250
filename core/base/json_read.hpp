#pragma once
// Reading JSON text that comes from outside the program: command arguments,
// bridge messages, provider replies. Such text may be hostile or hold a
// secret, so reading never throws, bounds the nesting, and a failure never
// quotes the text.
#include <cstddef>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace quorvane {

// Far deeper than any real message, and shallow enough that copying,
// comparing or serialising a value (all recursive) never strains a stack.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The value, or a description of what is wrong and where, such as
// "parse error at line 1, column 8: syntax error while parsing value -
// invalid literal".
Result<Json> read_json(std::string_view text);

}  // namespace quorvane
