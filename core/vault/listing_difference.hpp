#pragma once
// The vault listing as the page reads it (one line per item, depth first:
// "d0 notes", "f1 a.md"), and the difference between two such listings, so
// that a page holding the first can be handed only what changed instead of
// the whole second one.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "vault/listing.hpp"

namespace quorvane {

// Appends `nodes` and everything below them as listing lines, the first
// level at `depth`: "f" or "d", the depth, a space, the name with "\\" and a
// line break escaped.
void append_listing_lines(std::string& out, const std::vector<TreeNode>& nodes, int depth);

// What changed from one listing to the next. Paths are the page's: names
// joined by "/", as the lines build them. Only the topmost item of a change
// is named: a folder removed or added carries everything below it.
struct ListingDifference {
    struct Removed {
        std::string path;
        std::size_t index = 0;  // its place among its folder's items in the old listing
        std::size_t at = 0;     // the place of its first file in the old listing's file list
        std::size_t files = 0;  // how many files it was (1 for a file)
    };
    struct Added {
        std::string folder;     // "" for the vault's top
        std::size_t index = 0;  // its place among its folder's items in the new listing
        std::size_t at = 0;     // the place of its first file in the new listing's file list
        std::string entries;    // it and everything below it as lines, itself at depth 0
    };
    std::vector<Removed> removed;  // in the old listing's order
    std::vector<Added> added;      // in the new listing's order
};

// The difference from the listing `before` (its lines, in parts that each
// hold whole lines) to `after`; nothing when more than `limit` items changed
// or when it cannot be told exactly (two items of one folder with the same
// name, as names that are not UTF-8 can become).
std::optional<ListingDifference> listing_difference(const std::vector<std::string>& before,
                                                    const std::vector<TreeNode>& after, std::size_t limit);

// The difference as JSON: {"removed":[{"path","index","at","files"}…],"added":[{"folder","index","at","entries"}…]}.
void append_difference_json(std::string& out, const ListingDifference& difference);

}  // namespace quorvane
