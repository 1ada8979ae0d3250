/*
 * Works on UTF-8 bytes directly but answers in the terms of JavaScript strings. Trimming and
 * slicing walk the text through one decoder that checks neither bounds nor validity, so callers
 * must pass whole, valid UTF-8. Lower-casing has an ASCII shortcut and otherwise uses an ICU case
 * map held per thread. The JSON writer goes the other way, from UTF-16 units to UTF-8, so a slice
 * that ends in half a surrogate pair can still be written.
 */
#include "vault/page_text.hpp"

#include <unicode/ucasemap.h>

#include <memory>

namespace quorvane {

namespace {

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

UCaseMap* root_case_map() {
    // One per thread: a UCaseMap is not to be shared between threads.
    thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The status is not read here: a failed open gives null, which js_lower tests for. The
        // null is kept as well, so this thread does not try again.
        return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
    }();
    return map.get();
}

// Decodes one code point of valid UTF-8 at `i`, advancing `i`.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    // Where char is signed, a byte from 0x80 up would be negative and pass the ASCII test below
    // without this cast.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    const auto cont = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]) & 0x3F); };
    char32_t c;
    // The lead byte alone decides the length. E2 82 AC takes the three-byte branch: 0x2000 | 0x80
    // | 0x2C = 0x20AC.
    if (b < 0xE0) {
        c = (static_cast<char32_t>(b & 0x1F) << 6) | cont(1);
        i += 2;
    } else if (b < 0xF0) {
        c = (static_cast<char32_t>(b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
        i += 3;
    } else {
        c = (static_cast<char32_t>(b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
        i += 4;
    }
    return c;
}

// Does not reject surrogates; append_json_utf16 escapes lone ones before they could get here.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string js_lower(std::string_view text) {
    std::string out(text);
    // ASCII letters map one to one whatever surrounds them, so this path needs no ICU and cannot
    // fail.
    if (is_ascii(text)) {
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    UCaseMap* map = root_case_map();
    // Without a case map the text comes back unchanged instead of as an error.
    if (!map) return out;
    // Lower case is rarely longer; one retry with the size ICU asks for.
    out.resize(text.size() + text.size() / 4 + 16);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                               static_cast<int32_t>(text.size()), &status);
        // On overflow ICU still reports the full length in n, so the second pass has enough room.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<std::size_t>(n));
            continue;
        }
        if (U_FAILURE(status)) break;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    // `out` may hold partial output by now, so the fallback is copied afresh from the input.
    return std::string(text);
}

// U+0085 counts as white space in Unicode but not in JavaScript, so it must stay off this list.
bool is_js_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// The result is a view into the caller's text and must not outlive it. The second pass runs
// forward and moves `end` past each character that is not a space: for "  a b " it goes 2, 3, 5,
// giving "a b". Text of nothing but spaces gives an empty view.
std::string_view js_trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_js_space(next_code_point(text, next))) break;
        begin = next;
    }
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        if (!is_js_space(next_code_point(text, i))) end = i;
    }
    return text.substr(begin, end - begin);
}

// Continuation bytes add nothing, so F0 9F 98 80 counts two units, both from its first byte.
std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Every lead byte starts one unit; a four-byte lead starts a surrogate pair.
        if ((b & 0xC0) != 0x80) ++units;
        if (b >= 0xF0) ++units;
    }
    return units;
}

// Units are counted from the start of the text, so the cost grows with `to`. A range that is
// empty, reversed or past the end gives an empty string.
std::u16string utf16_slice(std::string_view text, std::size_t from, std::size_t to) {
    std::u16string out;
    std::size_t unit = 0;
    for (std::size_t i = 0; i < text.size() && unit < to;) {
        const char32_t c = next_code_point(text, i);
        if (c < 0x10000) {
            if (unit >= from) out += static_cast<char16_t>(c);
            ++unit;
        } else {
            const char32_t v = c - 0x10000;
            if (unit >= from) out += static_cast<char16_t>(0xD800 + (v >> 10));
            ++unit;
            // The loop has checked `to` for the first half only, so the second needs its own test.
            // U+1F600 splits into D83D and DE00, and the slice [0, 1) keeps just D83D.
            if (unit >= from && unit < to) out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
            ++unit;
        }
    }
    return out;
}

void append_json_utf16(std::string& out, std::u16string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        const bool low = u >= 0xDC00 && u <= 0xDFFF;
        // A complete pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The extra step of `i` skips the second half, which would otherwise be escaped
        // as a lone one.
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
            continue;
        }
        // A `high` that reaches this point has no partner. Each `continue` in the switch moves on
        // to the next unit, so nothing escaped is written a second time below.
        if (high || low || u < 0x20) {
            switch (u) {
                case '\b': out += "\\b"; continue;
                case '\f': out += "\\f"; continue;
                case '\n': out += "\\n"; continue;
                case '\r': out += "\\r"; continue;
                case '\t': out += "\\t"; continue;
                default:
                    out += "\\u";
                    // Takes four bits at a time from the top, so 0x1F gives 001f.
                    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
                    continue;
            }
        }
        if (u == '"') out += "\\\"";
        else if (u == '\\') out += "\\\\";
        else append_utf8(out, u);
    }
    out += '"';
}

}  // namespace quorvane
