#pragma once
#include <string>
#include <string_view>

namespace quorvane {

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values
// past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Converts raw bytes (a file name, say) to UTF-8 text: every maximal ill-formed
// subsequence becomes U+FFFD, valid text is returned unchanged.
std::string utf8_lossy(std::string_view bytes);

// Full Unicode lower-casing of valid UTF-8 text (multi-character mappings
// such as U+0130 included). ASCII takes a fast path.
std::string unicode_lower(std::string_view text);

}  // namespace quorvane
