#include "vault/snippet_bounds.hpp"

#include <unicode/uchar.h>

#include "vault/page_text.hpp"

namespace quorvane {

namespace {

bool is_high(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The page's word characters: letters, marks and numbers (`[\p{L}\p{M}\p{N}]`).
bool is_word(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Positions relative to the whole text, read through the window that starts at `offset`.
struct Window {
    std::u16string_view units;
    std::size_t offset;

    bool has(std::size_t at) const { return at >= offset && at - offset < units.size(); }
    char16_t unit(std::size_t at) const { return units[at - offset]; }

    bool splits_pair(std::size_t at) const {
        return at > 0 && has(at - 1) && has(at) && is_high(unit(at - 1)) && is_low(unit(at));
    }
    // The code point starting at `at`; a lone surrogate stands for itself, as in the page.
    char32_t at_point(std::size_t at) const {
        const char16_t u = unit(at);
        if (is_high(u) && has(at + 1) && is_low(unit(at + 1))) {
            return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(at + 1) - 0xDC00);
        }
        return u;
    }
    // The code point ending just before `at`, or none (0 counts as neither word nor blank).
    char32_t before_point(std::size_t at) const {
        if (at == 0 || !has(at - 1)) return 0;
        return at_point(splits_pair(at - 1) && has(at - 2) ? at - 2 : at - 1);
    }
};

}  // namespace

std::size_t snippet_start(std::u16string_view text, std::size_t offset, std::size_t at, std::size_t context) {
    if (at <= context) return 0;
    const std::size_t from = at - context;
    const Window window{text, offset};
    const auto first = [&](auto&& wanted) -> std::size_t {
        for (std::size_t p = from; p < at; ++p) {
            if (!window.splits_pair(p) && wanted(p)) return p;
        }
        return at;
    };
    const auto word_at = [&](std::size_t p) { return is_word(window.at_point(p)); };
    // After a blank anything but a blank begins a word, so "(and" or "[[Note" keep their opening mark.
    std::size_t start = first([&](std::size_t p) {
        return !is_js_space(window.at_point(p)) && is_js_space(window.before_point(p));
    });
    if (start == at) start = first([&](std::size_t p) { return word_at(p) && !is_word(window.before_point(p)); });
    if (start == at) start = first([&](std::size_t p) { return !word_at(p); });
    return start;
}

std::size_t snippet_end(std::size_t end, char16_t before, char16_t after) {
    return is_high(before) && is_low(after) ? end - 1 : end;
}

}  // namespace quorvane
