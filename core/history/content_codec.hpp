#pragma once
// How a note's text is kept in the history: named by its SHA-256, so one text
// is stored once however many versions share it, and deflated, optionally
// against an earlier text given as zlib's preset dictionary. A small edit of
// a note then costs a few dozen bytes instead of a compressed copy of the
// whole note.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace quorvane {

using ContentHash = std::array<std::uint8_t, 32>;

ContentHash content_hash(std::string_view text);
std::string hash_hex(const ContentHash& hash);

// `text` deflated; when `dictionary` is not empty, matches in it are used
// (zlib keeps its last 32 KB) and the same dictionary is needed to inflate.
std::string deflate_text(std::string_view text, std::string_view dictionary = {});

// The text back from deflate_text, which must come to `size` bytes.
Result<std::string> inflate_text(std::string_view data, std::string_view dictionary, std::size_t size);

}  // namespace quorvane
