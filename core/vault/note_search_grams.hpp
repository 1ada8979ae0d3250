#pragma once
// A small sketch of the three-byte runs a note's lower-case text holds (a
// Bloom filter, one bit per run, sized to the note's distinct runs), so a
// search reads only the notes that may hold its query. A query that is in
// the text has all its runs in it: a sketch never turns a match away.
#include <string>
#include <string_view>

namespace quorvane {

// The sketch of `lower_text` (the text as the search lower-cases it); never empty.
std::string gram_sketch(std::string_view lower_text);

// False only when `sketch` proves the text does not hold `wanted`. An empty
// sketch (none known) and a query shorter than one run prove nothing.
bool sketch_may_hold(std::string_view sketch, std::string_view wanted);

}  // namespace quorvane
