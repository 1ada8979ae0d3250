/*
 * Finds the parts of a Markdown text that are not code. A single pass over the lines tracks
 * fences, indented blocks and lists, and remembers where the current paragraph began. When a blank
 * line, a code block or the end of the text closes that paragraph, it is scanned for backtick
 * spans and the pieces between them are added. The ranges are therefore in ascending order, do not
 * overlap, and are offsets into the whole text.
 */
#include "vault/code_spans.hpp"

#include <optional>

namespace quorvane {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::size_t run_at(std::string_view text, std::size_t at, char ch, std::size_t end) {
    std::size_t i = at;
    while (i < end && text[i] == ch) ++i;
    return i - at;
}

// A bullet, or one to nine digits with "." or ")", followed by a space, a tab or the line's end:
// "12) x" and "-" are items, "1.5" is not.
bool is_list_item(std::string_view body) {
    std::size_t i = 0;
    if (!body.empty() && (body[0] == '-' || body[0] == '*' || body[0] == '+')) {
        i = 1;
    } else {
        while (i < body.size() && i < 9 && body[i] >= '0' && body[i] <= '9') ++i;
        if (i == 0 || i >= body.size() || (body[i] != '.' && body[i] != ')')) return false;
        ++i;
    }
    if (i == body.size()) return true;
    if (body[i] == ' ' || body[i] == '\t') return true;
    return body[i] == '\r' && i + 1 == body.size();
}

// The prose of one paragraph, [from, to), without its code spans.
void span_prose(std::string_view text, std::size_t from, std::size_t to, std::vector<TextRange>& out) {
    std::size_t start = from;
    std::size_t i = from;
    while (i < to) {
        const char c = text[i];
        // An escaped backtick opens no span, so both characters are stepped over and stay prose.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '`') {
            i += 2;
        } else if (c == '`') {
            const std::size_t k = run_at(text, i, '`', to);
            std::size_t j = i + k;
            std::optional<std::size_t> close;
            // Only a run of exactly the same length closes the span. In "a `` b ` c `` d" the
            // single backtick is passed over, and the prose is [0, 2) and [13, 15).
            while (j < to) {
                if (text[j] != '`') {
                    ++j;
                    continue;
                }
                const std::size_t m = run_at(text, j, '`', to);
                if (m == k) {
                    close = j;
                    break;
                }
                j += m;
            }
            // An unclosed run is prose: start stays put, and the scan resumes after the whole run
            // so that its tail cannot open a shorter span.
            if (!close) {
                i += k;
                continue;
            }
            if (i > start) out.emplace_back(start, i);
            i = *close + k;
            start = i;
        } else {
            ++i;
        }
    }
    if (to > start) out.emplace_back(start, to);
}

}  // namespace

std::vector<TextRange> prose_ranges(std::string_view text, bool line) {
    std::vector<TextRange> out;
    if (line) {
        span_prose(text, 0, text.size(), out);
        return out;
    }
    struct Fence {
        char ch;
        std::size_t length;
    };
    std::optional<Fence> fence;
    bool in_list = false;
    bool in_indented = false;
    bool previous_blank = true;
    std::optional<std::size_t> paragraph;
    const auto end_paragraph = [&](std::size_t at) {
        if (paragraph) span_prose(text, *paragraph, at, out);
        paragraph.reset();
    };
    for (std::size_t at = 0; at <= text.size();) {
        const auto newline = text.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        // One past the end stops the loop after the last line; a text ending in a newline still
        // gets a pass for its empty last line.
        const std::size_t next = newline == std::string_view::npos ? text.size() + 1 : newline + 1;
        const auto line_text = text.substr(at, end - at);
        std::size_t columns = 0;
        std::size_t body = 0;
        for (; body < line_text.size(); ++body) {
            if (line_text[body] == ' ') columns += 1;
            else if (line_text[body] == '\t') columns += 4 - columns % 4;
            else break;
        }
        bool blank = true;
        for (std::size_t i = body; i < line_text.size(); ++i) {
            if (!is_space(line_text[i])) blank = false;
        }
        if (fence) {
            const std::size_t k = run_at(line_text, body, fence->ch, line_text.size());
            bool rest = true;
            for (std::size_t i = body + k; i < line_text.size(); ++i) {
                if (!is_space(line_text[i])) rest = false;
            }
            // A fence of four is not closed by three, nor by a run with text after it. One that is
            // never closed takes the rest of the text as code.
            if (columns < 4 && k >= fence->length && rest) fence.reset();
            previous_blank = blank;
            at = next;
            continue;
        }
        const char ch = body < line_text.size() ? line_text[body] : '\0';
        const std::size_t k = ch == '`' || ch == '~' ? run_at(line_text, body, ch, line_text.size()) : 0;
        // Backticks later on the line rule out a backtick fence, so "```x```" stays in the
        // paragraph and is handled as a span.
        if (columns < 4 && k >= 3 && !(ch == '`' && line_text.find('`', body + k) != std::string_view::npos)) {
            end_paragraph(at);
            fence = Fence{ch, k};
            in_indented = false;
            previous_blank = false;
            at = next;
            continue;
        }
        // Indentation right after a paragraph line continues that paragraph, and inside a list it
        // may belong to the item, so neither starts a code block. Blank lines leave in_indented
        // set, so a block carries on after them.
        if (!blank && columns >= 4 && (in_indented || (previous_blank && !in_list))) {
            end_paragraph(at);
            in_indented = true;
            previous_blank = false;
            at = next;
            continue;
        }
        if (blank) {
            end_paragraph(at);
        } else {
            in_indented = false;
            if (columns < 4 && is_list_item(line_text.substr(body))) in_list = true;
            else if (columns == 0 && previous_blank) in_list = false;
            if (!paragraph) paragraph = at;
        }
        previous_blank = blank;
        at = next;
    }
    end_paragraph(text.size());
    return out;
}

}  // namespace quorvane
