#pragma once
// Where a search excerpt begins and ends, in UTF-16 code units, as the page
// computes it (`ui/model/snippet-bounds.ts`): at a word rather than in the
// middle of one, and never between the halves of a surrogate pair.
#include <cstddef>
#include <string_view>

namespace quorvane {

// Where an excerpt of up to `context` units before the match at `at` in
// `text` begins: the first word after a blank, else the first word that
// starts in that stretch, else the first place outside a word and outside a
// surrogate pair, else the match. `text` needs to hold the units from two
// before the stretch up to the match; `offset` is the index of its first unit.
std::size_t snippet_start(std::u16string_view text, std::size_t offset, std::size_t at, std::size_t context);

// `end`, or one less where `before` (the unit at end - 1) and `after` (the
// unit at end) are the two halves of one pair.
std::size_t snippet_end(std::size_t end, char16_t before, char16_t after);

}  // namespace quorvane
