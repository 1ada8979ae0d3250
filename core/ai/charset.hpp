#pragma once
// Turning a reply body into text by the charset its content type names.
#include <string>
#include <string_view>

namespace quorvane {

// The "charset" parameter of a Content-Type value, unquoted and as written;
// empty when there is none.
std::string charset_of(std::string_view content_type);

// `bytes` as UTF-8 text, decoded by the charset `content_type` names, or as
// UTF-8 when it names none or one this system does not know. Bytes that do
// not decode become U+FFFD: decoding never fails.
std::string decode_text(std::string_view bytes, std::string_view content_type);

}  // namespace quorvane
