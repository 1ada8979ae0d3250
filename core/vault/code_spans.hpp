#pragma once
// Where a note's prose is: everything but code (fenced and indented blocks,
// code spans). Links and tags are read only from prose. The page reads the
// same ranges (ui/model/code-spans.ts, which states the grammar); every byte
// looked at is ASCII, so these byte offsets fall where its UTF-16 ones do.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

using TextRange = std::pair<std::size_t, std::size_t>;  // [first, second)

// The prose ranges of a text, in order; `line` reads one line of a rendered
// paragraph, where only code spans count.
std::vector<TextRange> prose_ranges(std::string_view text, bool line = false);

}  // namespace quorvane
