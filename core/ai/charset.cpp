/*
 * Reads the charset label out of a Content-Type value and uses it to turn a body's bytes into
 * UTF-8. decode_text gets the label from charset_of, sends UTF-8, missing and unknown labels to
 * utf8_lossy, and hands the rest to an iconv loop that replaces what it can't decode. No state
 * outlives a call, since each decode opens and closes its own converter.
 */
#include "ai/charset.hpp"

#include <iconv.h>

#include <cerrno>
#include <memory>

#include "base/utf8.hpp"

namespace quorvane {

namespace {

bool is_http_space(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_http_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_http_space(text.back())) text.remove_suffix(1);
    return text;
}

// Folds only A to Z, so the result does not depend on the locale.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

struct IconvCloser {
    void operator()(iconv_t cd) const { ::iconv_close(cd); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// Converts with iconv, putting U+FFFD for every byte that does not decode
// and for a sequence cut off at the end.
std::string convert_lossy(iconv_t cd, std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    std::string chunk(4096, '\0');
    char* in = const_cast<char*>(bytes.data());  // iconv does not write through it
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* to = chunk.data();
        std::size_t to_left = chunk.size();
        const std::size_t rc = ::iconv(cd, &in, &in_left, &to, &to_left);
        // Saved at once, because the append below may change errno.
        const int error = errno;
        // Kept on failure too: iconv has already moved past the input this output came from.
        out.append(chunk.data(), chunk.size() - to_left);
        if (rc != static_cast<std::size_t>(-1)) break;
        // The chunk is full but the input is not bad, so the next pass goes on where iconv
        // stopped, with the chunk free again.
        if (error == E2BIG) continue;
        // EILSEQ or EINVAL: skip one byte and start a fresh sequence.
        out += kReplacement;
        ++in;
        --in_left;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* to = chunk.data();
    std::size_t to_left = chunk.size();
    ::iconv(cd, nullptr, nullptr, &to, &to_left);  // flush any shift state
    out.append(chunk.data(), chunk.size() - to_left);
    return out;
}

}  // namespace

std::string charset_of(std::string_view content_type) {
    std::size_t semicolon = content_type.find(';');
    while (semicolon != std::string_view::npos) {
        std::string_view rest = content_type.substr(semicolon + 1);
        const std::size_t next = rest.find(';');
        const std::string_view param = trimmed(rest.substr(0, next));
        const std::size_t eq = param.find('=');
        if (eq != std::string_view::npos && equals_ignoring_ascii_case(trimmed(param.substr(0, eq)), "charset")) {
            std::string_view value = trimmed(param.substr(eq + 1));
            // The length check keeps a lone quote from counting as both the opening and the
            // closing one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return std::string(value);
        }
        // The position in next counts from the start of rest, hence the offset: in "text/html;
        // a=b; charset=x" semicolon goes from 9 to 9 + 1 + 4 = 14.
        semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
    }
    return {};
}

std::string decode_text(std::string_view bytes, std::string_view content_type) {
    const std::string charset = charset_of(content_type);
    if (charset.empty() || equals_ignoring_ascii_case(charset, "utf-8") || equals_ignoring_ascii_case(charset, "utf8")) {
        return utf8_lossy(bytes);
    }
    const iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    // iconv_open reports failure as -1, not null, so this must be tested before the converter
    // takes ownership.
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8_lossy(bytes);  // unknown label
    const Converter converter(cd);
    return convert_lossy(converter.get(), bytes);
}

}  // namespace quorvane
