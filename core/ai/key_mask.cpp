#include "ai/key_mask.hpp"

#include <algorithm>

namespace quorvane {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte that "%XY" at text[at] stands for, or -1.
int escaped_byte(std::string_view text, std::size_t at) {
    if (at + 2 >= text.size() || text[at] != '%') return -1;
    const int high = hex_digit(text[at + 1]), low = hex_digit(text[at + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

struct Spelled {
    std::size_t text_bytes = 0;  // how much of the text
    std::size_t key_bytes = 0;   // spells how much of the key
};

// How far the text from `at` spells the key from its start.
Spelled spell_key(std::string_view text, std::size_t at, std::string_view key) {
    std::size_t i = at, k = 0;
    while (k < key.size() && i < text.size()) {
        const auto wanted = static_cast<unsigned char>(key[k]);
        if (escaped_byte(text, i) == wanted) {
            i += 3;
        } else if (static_cast<unsigned char>(text[i]) == wanted || (wanted == ' ' && text[i] == '+')) {
            i += 1;
        } else {
            break;
        }
        ++k;
    }
    return {i - at, k};
}

}  // namespace

std::string mask_key(std::string_view text, std::string_view key) {
    if (key.size() < kShortestMaskedKey) return std::string(text);
    const std::size_t enough = std::min(key.size(), kMaskedKeyStart);
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Spelled spelled = spell_key(text, at, key);
        if (spelled.key_bytes >= enough) {
            out += kKeyMask;
            at += spelled.text_bytes;
        } else {
            out += text[at++];
        }
    }
    return out;
}

}  // namespace quorvane
