/*
 * Validates, repairs and lower-cases UTF-8 text. One decoder step judges the sequence at a given
 * position, and both validation and repair walk the bytes with it, so they agree on what is
 * well-formed. Repair runs validation first and rewrites the text only when that fails.
 */
#include "base/utf8.hpp"

#include <glib.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace quorvane {

namespace {

// Length of the well-formed sequence starting at s[i], or 0 when it is
// ill-formed; `bad` receives how many bytes form the maximal ill-formed prefix
// (at least 1), following the Unicode "substitution of maximal subparts" rule.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    bad = 1;
    if (b0 < 0x80) return 1;
    std::size_t need;
    // Allowed range of the second byte. Four lead bytes narrow it: E0 and F0 raise the lower end
    // against overlong forms, ED lowers the upper end to shut out surrogates, and F4 lowers it to
    // stop at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        const unsigned char b = byte(i + k);
        const unsigned char min = k == 1 ? lo : 0x80;
        const unsigned char max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) return 0;
        // Byte k fits, so should a later byte fail, the ill-formed prefix has k + 1 bytes. E2 82
        // 41 stops at 41 with bad at 2: one replacement character, and the 41 is then read afresh
        // as "A".
        bad = k + 1;
    }
    return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0, bad = 0;
    while (i < bytes.size()) {
        // Runs of ASCII, eight bytes at a time: most notes are mostly ASCII.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            // The mask tests the top bit of all eight bytes at once; a byte from 0x80 up hands
            // over to the decoder below.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= bytes.size()) break;
        const std::size_t n = sequence_length(bytes, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t i = 0, bad = 0;
    while (i < bytes.size()) {
        const std::size_t n = sequence_length(bytes, i, bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string unicode_lower(std::string_view text) {
    bool ascii = true;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    // GLib allocates the result, so it must go back through g_free; on null the text is returned
    // unchanged.
    std::unique_ptr<gchar, decltype(&g_free)> lowered(
        g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), &g_free);
    return lowered ? std::string(lowered.get()) : std::string(text);
}

}  // namespace quorvane
