#pragma once
// Text operations that answer exactly as the page's JavaScript does, on
// UTF-8 text: lower-casing, white space and trimming, and positions counted
// in UTF-16 code units. The core's search and links must give the page's
// answers to the letter, so these mirror the page's string functions rather
// than any "better" rule.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// String.prototype.toLowerCase: the full, context-sensitive Unicode mapping
// of the root locale ("İ" becomes two code points, a final "Σ" becomes "ς"),
// from the same ICU the web view uses. `text` must be valid UTF-8.
std::string js_lower(std::string_view text);

// The white space of the page's `\s` and `trim()`.
bool is_js_space(char32_t c);

// String.prototype.trim.
std::string_view js_trim(std::string_view text);

// How many UTF-16 code units the page counts in `text` (valid UTF-8).
std::size_t utf16_length(std::string_view text);

// The code units [from, to) of `text` as the page would slice them; a cut
// inside a character outside the BMP keeps one lone surrogate, as the page does.
std::u16string utf16_slice(std::string_view text, std::size_t from, std::size_t to);

// Appends `text` as a JSON string, escaped as the core escapes UTF-8 text;
// a lone surrogate is written as its \u escape, which the page reads back
// as that same code unit.
void append_json_utf16(std::string& out, std::u16string_view text);

inline bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace quorvane
